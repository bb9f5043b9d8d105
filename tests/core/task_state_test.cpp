// Stopping the background task and waiting for its end.
#include "client/core/task_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "client/core/sdk_context.h"

namespace Tarvik {
namespace {

using Clock = std::chrono::steady_clock;

// A stand-in task thread, marked alive the way startTimeTask marks the real one.
class FakeTask {
 public:
  template <class Body>
  explicit FakeTask(Body body) {
    {
      std::lock_guard<std::mutex> lock(time_task_mutex);
      task_running = true;
      task_alive = true;
    }
    thread_ = std::thread([this, body] {
      {
        std::lock_guard<std::mutex> lock(time_task_mutex);
        task_thread_id = std::this_thread::get_id();
      }
      started_ = true;
      body();
      std::lock_guard<std::mutex> lock(time_task_mutex);
      task_alive = false;
      task_ended.notify_all();
    });
    while (!started_) std::this_thread::yield();
  }
  ~FakeTask() { thread_.join(); }

 private:
  std::atomic<bool> started_{false};
  std::thread thread_;
};

bool running() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  return task_running;
}

// Whether the wait that fulfils done returns. One that hangs is then woken as the task's end
// would wake it, so that the test fails instead of hanging.
bool returned(std::future<void>& done) {
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
  std::lock_guard<std::mutex> lock(time_task_mutex);
  task_alive = false;
  task_ended.notify_all();
  return false;
}

// The task state as the program found it before main, whatever the tests in this process
// did to it since. The four are constant data, set before any code of the program runs.
struct TaskStateAtLoad {
  int32_t pull_interval;
  bool task_running, pull_now, task_alive;
};
const TaskStateAtLoad kAtLoad = {pull_interval, task_running, pull_now, task_alive};

TEST(TaskStateTest, StateAfterLoading) {
  EXPECT_EQ(kAtLoad.pull_interval, 300);
  EXPECT_FALSE(kAtLoad.task_running);
  EXPECT_FALSE(kAtLoad.pull_now);
  EXPECT_FALSE(kAtLoad.task_alive);
}

TEST(TaskStateTest, ContextAfterLoadingIsEmpty) {
  std::lock_guard<std::mutex> lock(config_mutex);
  EXPECT_FALSE(sdk_ctx.inited);
  EXPECT_TRUE(sdk_ctx.brand.empty() && sdk_ctx.client_sign.empty() && sdk_ctx.lang.empty() &&
              sdk_ctx.token.empty() && sdk_ctx.machine_no.empty() && sdk_ctx.product_version.empty());
  EXPECT_EQ(sdk_ctx.zvid, 0);
  EXPECT_EQ(sdk_ctx.pid, 0);
  EXPECT_EQ(sdk_ctx.m_pid, 0);
  EXPECT_EQ(sdk_ctx.on_msg, nullptr);
  EXPECT_EQ(sdk_ctx.on_token_expired, nullptr);
  EXPECT_EQ(sdk_ctx.vireon_delegate, nullptr);
  EXPECT_EQ(sdk_ctx.callback_context, nullptr);
  EXPECT_EQ(sdk_ctx.last_server_time, 0);
  EXPECT_FALSE(sdk_ctx.exiting);
  EXPECT_FALSE(sdk_ctx.ignore_msg);
}

TEST(TaskStateTest, RequestStopClearsRunningKeepsPullNowAndSleeps) {
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    task_running = true;
    pull_now = true;
  }
  const Clock::time_point start = Clock::now();
  request_task_stop();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
  std::lock_guard<std::mutex> lock(time_task_mutex);
  EXPECT_FALSE(task_running);
  EXPECT_TRUE(pull_now);
}

TEST(TaskStateTest, WaitReturnsWhenNoTaskWasStarted) {
  std::promise<void> done;
  std::future<void> wait_returned = done.get_future();
  std::thread waiter([&] {
    wait_task_end();
    done.set_value();
  });
  const bool in_time = returned(wait_returned);
  waiter.join();
  EXPECT_TRUE(in_time) << "the wait blocked with no task alive";
}

TEST(TaskStateTest, WaitReturnsOnlyAfterTheTaskThreadEnded) {
  std::atomic<bool> finished_pull{false};
  FakeTask task([&] {
    while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a pull still under way
    finished_pull = true;
  });
  request_task_stop();
  wait_task_end();
  EXPECT_TRUE(finished_pull);
  std::lock_guard<std::mutex> lock(time_task_mutex);
  EXPECT_FALSE(task_alive);
}

TEST(TaskStateTest, WaitOnTheTasksOwnThreadReturnsAtOnce) {
  std::promise<void> done;
  std::future<void> wait_returned = done.get_future();
  FakeTask task([&] {
    wait_task_end();  // as from a host callback the task called
    done.set_value();
  });
  EXPECT_TRUE(returned(wait_returned)) << "the task's wait for its own end blocked";
}

}  // namespace
}  // namespace Tarvik
