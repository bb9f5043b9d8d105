// Restarting the background task from several host threads at once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/stress/stress_fixture.h"
#include "tests/support/bounded_call.h"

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
  std::vector<std::unique_ptr<CallInBackground<int32_t>>> starters;
  for (int i = 0; i < kStarters; ++i) {
    starters.push_back(std::make_unique<CallInBackground<int32_t>>(
        "startTimeTask racing other starts after a stop", [&] { return lib->startTimeTask(0, true); }));
  }
  const bool all_returned = wait_until(
      [&] {
        for (const auto& starter : starters) {
          if (!starter->returned_within(0ms)) return false;
        }
        return true;
      },
      10s);
  EXPECT_TRUE(all_returned) << "startTimeTask calls still waiting for a task that runs on";
  // A stop lets a starter that waits return, so each can be waited for either way.
  int ok = 0;
  for (const auto& starter : starters) {
    returns_unaided(*lib, *starter, 0ms);
    ok += starter->result() == RET_OK;
  }
  EXPECT_EQ(ok, 1);
}

}  // namespace
}  // namespace tarvik_test
