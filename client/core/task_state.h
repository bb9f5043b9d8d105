// The shared state of the background pull task and the two operations that end it.
//
// Thread safety: every object here is read and written only under time_task_mutex. The task
// thread is detached and never joined: task_alive tells whether it still exists, and
// task_ended wakes whoever waits for its end.
#ifndef TARVIK_CLIENT_CORE_TASK_STATE_H
#define TARVIK_CLIENT_CORE_TASK_STATE_H

#include <condition_variable>
#include <cstdint>
#include <thread>

namespace Tarvik {

extern int32_t pull_interval;  // seconds between two pulls; 300 at load
extern bool task_running;      // cleared to ask the task to end
extern bool pull_now;          // set to ask for a pull at the task's next check
extern bool task_alive;        // true while a task thread exists
extern std::thread::id task_thread_id;  // the running task's thread, so it can be recognised
extern std::condition_variable task_ended;  // with time_task_mutex; woken when task_alive clears

// Clears task_running under time_task_mutex, then sleeps 600 milliseconds.
// REQUIRES: time_task_mutex not held.
void request_task_stop();

// Waits until no task thread exists. Returns at once on the task's own thread, which
// cannot wait for its own end. REQUIRES: time_task_mutex not held.
void wait_task_end();

// True when called on the thread of a task that still exists.
// REQUIRES: time_task_mutex held by the caller.
bool on_task_thread_locked();

}  // namespace Tarvik

#endif
