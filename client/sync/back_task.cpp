// The background pull task (see back_task.h).
//
// releaseSDK and startTimeTask learn of a task's end from task_ended, not by joining its
// thread, which also works when they are called from a host callback on the task's own
// thread, where a join would deadlock. The handles are still kept and joined once their
// threads have ended (by the next start, or when the library unloads): after it clears
// task_alive a thread still runs a few instructions of the library, which must not be
// unmapped under it.
#include "client/sync/back_task.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "client/core/clock.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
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
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    pull_interval = interval;
  }
  bool already = is_time_task_running();
  if (!already) {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    already = on_task_thread_locked();
  }
  bool releasing = false;
  // Threads of earlier tasks, joined once the new one runs; they have ended by then.
  struct EndedThreads {
    std::vector<std::thread> threads;
    ~EndedThreads() { join_task_threads(threads); }
  } ended;
  if (!already) {
    // Wait for an earlier task that was asked to stop, but also wake when another caller
    // started a task meanwhile (that task is nobody's to end, so waiting for it would hang)
    // or when a release begins (which no task may outlive).
    std::unique_lock<std::mutex> lock(time_task_mutex);
    task_ended.wait(lock, [] { return !task_alive || task_running || releases_under_way > 0; });
    releasing = releases_under_way > 0;
    already = task_running;
    if (!already && !releasing) {
      task_running = task_alive = true;
      task_ended.notify_all();  // the other waiters find the task running
      ended.threads.swap(task_threads);
    }
  }
  if (releasing) {
    // The library is being released: to the caller it is no longer initialised.
    log_error("need init!");
    return RET_NEED_INIT;
  }
  if (already) {
    log_warn("startTimeTask, already running!");
    return RET_ALREADY_RUNNING;
  }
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
