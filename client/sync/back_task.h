// The background pull task: one detached thread that pulls at once when it starts, then
// checks every 500 milliseconds whether it must stop, whether a pull was asked for at once,
// or whether the pull interval has passed since the previous pull began.
//
// Thread safety: the task state (task_state.h) is read and written only under
// time_task_mutex, which is never held across a pull, a sleep, a log line or the start of
// the thread. At most one task thread exists at a time.
#ifndef TARVIK_CLIENT_SYNC_BACK_TASK_H
#define TARVIK_CLIENT_SYNC_BACK_TASK_H

#include <cstdint>

namespace Tarvik {

// The body of the task thread.
void back_task();
// Whether task_running is set.
bool is_time_task_running();
// Sets the pull interval and starts the task unless one runs. RET_OK, RET_ALREADY_RUNNING,
// or RET_NEED_INIT (logged "need init!") when task starts are not allowed, that is while a
// release runs or after it; throws when no thread can be made (task_alive is cleared again
// first). Called on the task's own thread after a stop (from a host callback), it sets
// task_running again, so that the thread carries on, and gives RET_OK.
// REQUIRES: the library is initialised; no library lock held.
int32_t start_time_task(int32_t interval);

}  // namespace Tarvik

#endif
