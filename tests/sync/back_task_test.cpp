// Starting the background task outside the span from initSDK to releaseSDK.
#include "client/sync/back_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "tarvik/tarvik.h"

namespace Tarvik {
namespace {

bool task_state_is(bool running, bool alive) {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  return task_running == running && task_alive == alive;
}

// A start that passed its initialisation test just before a release, and comes to its
// test-and-set after the release began (or ended), starts nothing.
TEST(BackTaskStartTest, StartWhileStartsAreNotAllowedStartsNoTask) {
  allow_task_starts(false);
  EXPECT_EQ(start_time_task(300), RET_NEED_INIT);
  EXPECT_TRUE(task_state_is(false, false));
}

TEST(BackTaskStartTest, StartWaitingForAnEndingTaskGivesUpWhenAReleaseBegins) {
  allow_task_starts(true);
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    task_alive = true;  // a task asked to stop, still finishing its pull
  }
  std::future<int32_t> start = std::async(std::launch::async, [] { return start_time_task(300); });
  EXPECT_EQ(start.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "it must wait first";
  allow_task_starts(false);
  ASSERT_EQ(start.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(start.get(), RET_NEED_INIT);
  std::lock_guard<std::mutex> lock(time_task_mutex);
  EXPECT_FALSE(task_running);
  task_alive = false;
}

}  // namespace
}  // namespace Tarvik
