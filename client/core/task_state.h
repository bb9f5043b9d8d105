// The shared state of the background pull task and the operations that end it.
//
// Thread safety: every object here is read and written only under time_task_mutex. Nobody
// joins a task thread to learn of its end: task_alive tells whether it still exists, and
// task_ended wakes whoever waits for it (which also works on the task's own thread, from a
// host callback). The thread handles are joined only where the library must know that no
// thread runs its code any more: before a new task starts and before the library unloads.
#ifndef TARVIK_CLIENT_CORE_TASK_STATE_H
#define TARVIK_CLIENT_CORE_TASK_STATE_H

#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

namespace Tarvik {

extern int32_t pull_interval;  // seconds between two pulls; 300 at load
extern bool task_running;      // cleared to ask the task to end
extern bool pull_now;          // set to ask for a pull at the task's next check
extern bool task_alive;        // true while a task thread exists
extern std::thread::id task_thread_id;  // the running task's thread, so it can be recognised
// With time_task_mutex; woken when task_alive clears, and whenever something else that a
// starter or a lifecycle turn (lifecycle_gate.h) waits for changes.
extern std::condition_variable task_ended;
// Handles of task threads not joined yet. A thread still runs a few instructions of the
// library after it clears task_alive; joining it is the only proof that it has left.
extern std::vector<std::thread> task_threads;
// Set once initSDK has succeeded, cleared as soon as releaseSDK begins: no task may start
// outside that span. A start that passed its initialisation test just before a release would
// otherwise begin a task that the release does not stop, or one that outlives it.
extern bool task_starts_allowed;

// Clears task_running under time_task_mutex, then sleeps 600 milliseconds.
// REQUIRES: time_task_mutex not held.
void request_task_stop();

// Waits until no task thread exists. Returns at once on the task's own thread, which
// cannot wait for its own end. REQUIRES: time_task_mutex not held.
void wait_task_end();

// True once exitSDK was called, or on the task's own thread once the task was asked to stop
// (task_running cleared by stopTimeTask, releaseSDK or the unloading): a pull then ends its
// loops at the next element and sends no further request. A pull made off the task's thread
// stops for exitSDK only. REQUIRES: neither time_task_mutex nor config_mutex held.
bool stop_requested();

// True when called on the thread of a task that still exists.
// REQUIRES: time_task_mutex held by the caller.
bool on_task_thread_locked();

// Joins every thread of the handles (detaches the caller's own, which cannot be joined).
// REQUIRES: their threads have cleared task_alive; time_task_mutex not held.
void join_task_threads(std::vector<std::thread>& threads);

// Marks the library as unloading, asks a running task to stop, waits for its end and joins
// every task thread, so that no thread runs library code afterwards. For the unloading of
// the library. REQUIRES: time_task_mutex not held.
void end_task_for_unload();

// Whether the library's unloading (or the process's exit) has begun: from then on, for good,
// no init, start or bind may undo the unload's stop of the task.
// REQUIRES: time_task_mutex not held.
bool is_library_unloading();

// Gives up the handles of task threads that the system has already ended (process exit on
// a platform whose unloading cannot wait for them), without a call into the thread library
// or the heap: a thread killed inside either may have left a lock taken.
// REQUIRES: no other thread of the library exists any more.
void abandon_task_threads() noexcept;

// Sets task_starts_allowed; once the library is unloading it stays cleared. Clearing it wakes
// the starters that wait for an earlier task, so that they give up.
// REQUIRES: time_task_mutex not held.
void allow_task_starts(bool allowed);

}  // namespace Tarvik

#endif
