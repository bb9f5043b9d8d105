// Stopping the background task and waiting for its end.
#include "client/core/task_state.h"

#include <mutex>
#include <new>
#include <utility>

#include "client/core/sdk_context.h"
#include "client/platform/sleep.h"

namespace Tarvik {

int32_t pull_interval = 300;
bool task_running = false;
bool pull_now = false;
bool task_alive = false;
std::thread::id task_thread_id;
bool task_starts_allowed = false;

namespace {
bool library_unloading = false;  // guarded by time_task_mutex; set once, never cleared
}  // namespace

// task_alive is tested too, since a finished thread's id may be reused.
bool on_task_thread_locked() { return task_alive && task_thread_id == std::this_thread::get_id(); }

bool stop_requested() {
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    if (!task_running && on_task_thread_locked()) return true;
  }
  std::lock_guard<std::mutex> lock(config_mutex);
  return sdk_ctx.exiting;
}

void request_task_stop() {
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    task_running = false;
  }
  platform::sleep_milliseconds(600);
}

void wait_task_end() {
  std::unique_lock<std::mutex> lock(time_task_mutex);
  if (on_task_thread_locked()) return;
  // The predicate matters: TaskStartBlock also notifies while a task may still be alive.
  task_ended.wait(lock, [] { return !task_alive; });
}

void join_task_threads(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) {
    if (!thread.joinable()) continue;
    if (thread.get_id() == std::this_thread::get_id()) {
      // Clearing a vector that holds a joinable thread would terminate the process, so the
      // caller's own is detached.
      thread.detach();
    } else {
      thread.join();
    }
  }
  threads.clear();
}

void end_task_for_unload() {
  std::vector<std::thread> ended;
  {
    std::unique_lock<std::mutex> lock(time_task_mutex);
    library_unloading = true;
    task_starts_allowed = false;  // nor may the task carry on from a callback
    task_running = false;
    if (!on_task_thread_locked()) task_ended.wait(lock, [] { return !task_alive; });
    ended.swap(task_threads);
  }
  join_task_threads(ended);
}

void abandon_task_threads() noexcept {
  // Moved into storage that is never destroyed, so no handle is joined, detached or freed.
  alignas(std::vector<std::thread>) static unsigned char abandoned[sizeof(std::vector<std::thread>)];
  new (abandoned) std::vector<std::thread>(std::move(task_threads));
}

bool is_library_unloading() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  return library_unloading;
}

void allow_task_starts(bool allowed) {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  task_starts_allowed = allowed && !library_unloading;
  task_ended.notify_all();
}

}  // namespace Tarvik
