// releaseSDK while other host threads start the task and bind the user: a task started
// during the release would be nobody's to stop, and the release would wait for it forever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

using ReleaseRaceTest = StressTest;

TEST_F(ReleaseRaceTest, StartsAndBindsDuringAReleaseNeitherHangItNorOutliveIt) {
  // Pulls that take a while, so that a release waits for one while the racers run.
  make_pulls_slow(200ms);
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(init(), RET_OK) << round;
    // Counted before the bind: the task it starts may reach the server before bindToken returns.
    const size_t pulls = pulls_received(primary.server);
    ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK) << round;
    ASSERT_TRUE(wait_for_pulls(primary.server, pulls + 1)) << round;

    std::atomic<bool> released{false};
    std::vector<std::thread> racers;
    for (int t = 0; t < 4; ++t) {
      racers.emplace_back([&, t] {
        // Both before the release's pause and after it, while it waits for the pull.
        while (!released) {
          if (t % 2 == 0) {
            lib->startTimeTask(0, true);
          } else {
            lib->bindToken(0, "tok");
          }
        }
      });
    }
    std::this_thread::sleep_for(20ms);  // the racers are at it
    std::future<int32_t> release = std::async(std::launch::async, [&] { return lib->releaseSDK(); });
    const bool returned = release.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "releaseSDK still waits, round " << round;
    while (!returned && release.wait_for(10ms) != std::future_status::ready) lib->stopTimeTask();
    released = true;
    for (std::thread& t : racers) t.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(release.get(), RET_OK) << round;

    // No task outlived the release: a new one starts as the only one.
    ASSERT_EQ(init(), RET_OK) << round;
    EXPECT_EQ(lib->startTimeTask(0, true), RET_OK) << round;
    ASSERT_EQ(lib->releaseSDK(), RET_OK) << round;
  }
}

}  // namespace
}  // namespace tarvik_test
