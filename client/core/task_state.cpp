// Stopping the background task and waiting for its end.
#include "client/core/task_state.h"

#include <mutex>

#include "client/core/sdk_context.h"
#include "client/platform/sleep.h"

namespace Tarvik {

int32_t pull_interval = 300;
bool task_running = false;
bool pull_now = false;
bool task_alive = false;
std::thread::id task_thread_id;

bool on_task_thread_locked() { return task_alive && task_thread_id == std::this_thread::get_id(); }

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
  task_ended.wait(lock, [] { return !task_alive; });
}

}  // namespace Tarvik
