// Starting the background task outside the span from initSDK to releaseSDK.
#include "client/sync/back_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "tarvik/tarvik.h"
#include "tests/support/bounded_call.h"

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

// A release refuses starts before it asks the task to stop: a start in between finds the task
// still running and is refused all the same, on the task's own thread as on another.
TEST(BackTaskStartTest, StartAfterAReleaseBeganIsRefusedWhileTheTaskStillRuns) {
  for (const bool on_task_thread : {false, true}) {
    SCOPED_TRACE(on_task_thread ? "on the task's thread" : "on another thread");
    allow_task_starts(false);
    {
      std::lock_guard<std::mutex> lock(time_task_mutex);
      task_running = task_alive = true;
      task_thread_id = on_task_thread ? std::this_thread::get_id() : std::thread::id();
    }
    EXPECT_EQ(start_time_task(300), RET_NEED_INIT);
    EXPECT_TRUE(task_state_is(true, true));
    std::lock_guard<std::mutex> lock(time_task_mutex);
    task_running = task_alive = false;
    task_thread_id = std::thread::id();
  }
}

TEST(BackTaskStartTest, StartWaitingForAnEndingTaskGivesUpWhenAReleaseBegins) {
  allow_task_starts(true);
  {
    std::lock_guard<std::mutex> lock(time_task_mutex);
    task_alive = true;  // a task asked to stop, still finishing its pull
  }
  tarvik_test::CallInBackground<int32_t> start("start_time_task when a release begins",
                                                [] { return start_time_task(300); });
  EXPECT_FALSE(start.returned_within(std::chrono::milliseconds(200))) << "it must wait first";
  allow_task_starts(false);
  EXPECT_EQ(start.result(), RET_NEED_INIT);
  std::lock_guard<std::mutex> lock(time_task_mutex);
  EXPECT_FALSE(task_running);
  task_alive = false;
}

}  // namespace
}  // namespace Tarvik
