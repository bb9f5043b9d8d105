// Restarting the background task from several host threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

using TaskRestartTest = StressTest;

TEST_F(TaskRestartTest, StartsRacingAfterAStopAllReturnWithOneTaskRunning) {
  make_pulls_slow(800ms);
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls(primary.server, 1));
  ASSERT_EQ(lib->stopTimeTask(), RET_OK);  // the task still finishes its pull

  constexpr int kStarters = 4;
  std::atomic<int> ok{0};
  std::atomic<int> already{0};
  std::atomic<int> returned{0};
  std::vector<std::thread> starters;
  for (int i = 0; i < kStarters; ++i) {
    starters.emplace_back([&] {
      (lib->startTimeTask(0, true) == RET_OK ? ok : already)++;
      ++returned;
    });
  }
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (returned < kStarters && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(returned.load(), kStarters) << "startTimeTask calls still waiting for a task that runs on";
  // A stop lets a starter that waits on return, so the threads can be joined either way.
  while (returned < kStarters) lib->stopTimeTask();
  for (std::thread& t : starters) t.join();
  EXPECT_EQ(ok.load(), 1);
}

}  // namespace
}  // namespace tarvik_test
