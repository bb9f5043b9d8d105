// The background pull task (see back_task.h).
//
// releaseSDK and startTimeTask learn of a task's end from task_ended, not by joining its
// thread, which also works when they are called from a host callback on the task's own
// thread, where a join would deadlock. The handles are still kept and joined once their
// threads have ended (by the next start, or when the library unloads): after it clears
// task_alive a thread still runs a few instructions of the library, which must not be
// unmapped under it.
#include "client/sync/back_task.h"

#include <mutex>
#include <thread>
#include <vector>

#include "client/core/clock.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/platform/module_lifetime.h"
#include "client/platform/sleep.h"
#include "client/sync/pull.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

namespace {

// One check of the loop: pulls when asked to or when the interval has passed since last.
void run_one_check(int64_t& last) {
  bool asked = false;
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    asked = pull_now;
  }
  if (asked) {
    log_info("right now, pull message.");
    std::lock_guard<std::mutex> lock(time_task_mutex);
    pull_now = false;
  } else {
    const int64_t now = wall_clock_seconds();
    int32_t interval = 0;
    {
      std::lock_guard<std::mutex> lock(time_task_mutex);
      interval = pull_interval;
    }
    if (now - last < interval) {
      platform::sleep_milliseconds(500);
      return;
    }
  }
  last = wall_clock_seconds();
  pull_msgs();
}

void mark_task_ended() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  task_alive = false;
  task_thread_id = std::thread::id();
  task_ended.notify_all();
}

// Keeps the handle for the join. Should even that fail (memory, a lock), the thread runs on
// detached rather than ending the process.
void keep_task_thread(std::thread& thread) noexcept {
  try {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    task_threads.push_back(std::move(thread));
  } catch (...) {
    if (thread.joinable()) thread.detach();
  }
}

// What a start does.
enum class StartOutcome {
  refused,          // task starts are not allowed (a release began)
  already_running,  // a task runs, or another caller started one meanwhile
  carried_on,       // called on the task's own thread, which goes on running
  new_task,         // task_running and task_alive are set for a thread yet to start
};

// Decides a start, waiting for an earlier task that was asked to stop. The handles of
// ended task threads move to ended when a new task is claimed.
// REQUIRES: lock holds time_task_mutex.
StartOutcome claim_task_start(std::unique_lock<std::mutex>& lock, std::vector<std::thread>& ended) {
  // Tested first: once a release has begun, every start is refused, also one that comes
  // while the task the release is about to stop still runs.
  if (!task_starts_allowed) return StartOutcome::refused;
  if (task_running) return StartOutcome::already_running;
  if (on_task_thread_locked()) {
    // A start from a host callback on the task's own thread, after a stop there: the thread
    // cannot wait for its own end, and a second thread would pull beside it. It carries on
    // at its next check instead.
    task_running = true;
    task_ended.notify_all();  // a starter waiting for this thread's end finds it running
    return StartOutcome::carried_on;
  }
  // Wait for an earlier task that was asked to stop, but also wake when another caller
  // started a task meanwhile (that task is nobody's to end, so waiting for it would hang)
  // or when a release begins (which no task may outlive).
  task_ended.wait(lock, [] { return !task_alive || task_running || !task_starts_allowed; });
  if (!task_starts_allowed) return StartOutcome::refused;
  if (task_running) return StartOutcome::already_running;
  task_running = task_alive = true;
  task_ended.notify_all();  // the other waiters find the task running
  ended.swap(task_threads);
  return StartOutcome::new_task;
}

}  // namespace

bool is_time_task_running() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  return task_running;
}

void back_task() {
  try {
    {
      std::lock_guard<std::mutex> lock(time_task_mutex);
      task_thread_id = std::this_thread::get_id();
    }
    int64_t last = wall_clock_seconds();
    log_info("back_task, start");
    pull_msgs();
    while (is_time_task_running()) {
      try {
        run_one_check(last);
      } catch (...) {
        // A failure inside one check (memory, a lock) ends neither the loop nor the task.
      }
    }
  } catch (...) {
    // A failure in the first pull or in the running check ends the task.
  }
  try {
    mark_task_ended();
  } catch (...) {
  }
}

int32_t start_time_task(int32_t interval) {
  // Threads of earlier tasks, joined once the new one runs; they have ended by then.
  struct EndedThreads {
    std::vector<std::thread> threads;
    ~EndedThreads() { join_task_threads(threads); }
  } ended;
  StartOutcome outcome = StartOutcome::refused;
  {
    std::unique_lock<std::mutex> lock(time_task_mutex);
    pull_interval = interval;  // also when a task runs: it takes it at its next check
    outcome = claim_task_start(lock, ended.threads);
  }
  switch (outcome) {
    case StartOutcome::refused:
      // The library is being released, or was released meanwhile: to the caller it is no
      // longer initialised.
      log_error("need init!");
      return RET_NEED_INIT;
    case StartOutcome::already_running:
      log_warn("startTimeTask, already running!");
      return RET_ALREADY_RUNNING;
    case StartOutcome::carried_on:
      return RET_OK;
    case StartOutcome::new_task:
      break;
  }
  platform::keep_module_for_threads();
  // The thread records its own id before its first pull, that is before any host callback
  // can run on it.
  std::thread thread;
  try {
    thread = std::thread(back_task);
  } catch (...) {
    mark_task_ended();  // nobody may wait for a thread that never ran
    throw;
  }
  keep_task_thread(thread);
  return RET_OK;
}

}  // namespace Tarvik
