// Stopping the background task and waiting for its end.
#include "client/core/task_state.h"

#include <chrono>
#include <mutex>

#include "client/core/sdk_context.h"

namespace Tarvik {

// Ending the task takes up to three steps: clearing task_running asks, task_alive turning false
// answers, and joining the handle proves the thread has left.
int32_t pull_interval = 300;
bool task_running = false;
bool pull_now = false;
bool task_alive = false;
std::thread::id task_thread_id;
int32_t releases_under_way = 0;

// task_alive is tested too, since a finished thread's id may be reused.
bool on_task_thread_locked() { return task_alive && task_thread_id == std::this_thread::get_id(); }

void request_task_stop() {
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    task_running = false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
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
    task_running = false;
    if (!on_task_thread_locked()) task_ended.wait(lock, [] { return !task_alive; });
    // Handles are moved out under the lock and joined after it, so an ending thread can still take
    // the mutex.
    ended.swap(task_threads);
  }
  join_task_threads(ended);
}

TaskStartBlock::TaskStartBlock() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  // A count lets releases overlap: when one of two ends, 1 remains.
  ++releases_under_way;
  task_ended.notify_all();
}

TaskStartBlock::~TaskStartBlock() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  --releases_under_way;
}

}  // namespace Tarvik
