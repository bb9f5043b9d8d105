// releaseSDK while other host threads start the task, bind the user or initialise the library
// again: a task started during the release would be nobody's to stop, and the release would
// wait for it forever or return while it pulls on with the store closed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"
#include "tests/support/bounded_call.h"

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
    std::vector<std::unique_ptr<CallInBackground<void>>> racers;
    for (int t = 0; t < 4; ++t) {
      racers.push_back(std::make_unique<CallInBackground<void>>(
          t % 2 == 0 ? "startTimeTask racing a release" : "bindToken racing a release", [&, t] {
            // Both before the release's pause and after it, while it waits for the pull.
            while (!released) {
              if (t % 2 == 0) {
                lib->startTimeTask(0, true);
              } else {
                lib->bindToken(0, "tok");
              }
            }
          }));
    }
    std::this_thread::sleep_for(20ms);  // the racers are at it
    CallInBackground<int32_t> release("releaseSDK", [&] { return lib->releaseSDK(); });
    const bool returned = release_returns(*lib, release);
    EXPECT_TRUE(returned) << "releaseSDK still waits, round " << round;
    released = true;
    for (const auto& racer : racers) racer->result();
    ASSERT_TRUE(returned);
    EXPECT_EQ(release.result(), RET_OK) << round;

    // No task outlived the release: a new one starts as the only one.
    ASSERT_EQ(init(), RET_OK) << round;
    EXPECT_EQ(lib->startTimeTask(0, true), RET_OK) << round;
    ASSERT_EQ(lib->releaseSDK(), RET_OK) << round;
  }
}

TEST_F(ReleaseRaceTest, InitOverlappingAReleaseNeverUndoesIt) {
  // The init comes during the release's pause, during its wait for the pull, or after it;
  // the task that the release stops is inside a slow pull or idle; the init's task is
  // started by a bind or by startTimeTask. Each round releases the task of the round before.
  const std::vector<std::chrono::milliseconds> pauses = {0ms, 250ms, 550ms, 800ms, 1400ms};
  const size_t rounds = 4 * pauses.size();
  auto slow_pull = [&](size_t round) { return round / pauses.size() % 2 == 0; };
  auto script_pulls = [&](size_t round) {
    primary->clear_scripts();
    if (slow_pull(round)) make_pulls_slow(1200ms);
  };
  script_pulls(0);
  ASSERT_EQ(init(), RET_OK);
  size_t pulls = pulls_received(primary.server);
  ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK);
  for (size_t round = 0; round < rounds; ++round) {
    const std::chrono::milliseconds pause = pauses[round % pauses.size()];
    const bool start_by_bind = round % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + ", pause " + std::to_string(pause.count()) + " ms" +
                 (slow_pull(round) ? ", slow pull" : "") + (start_by_bind ? ", bind" : ", start"));
    ASSERT_TRUE(wait_for_pulls(primary.server, pulls + 1));  // the task's first pull is under way

    // The release's own stopTimeTask line tells that it has begun.
    const size_t releases_begun = log_lines().count_containing("stopTimeTask");
    CallInBackground<int32_t> release("releaseSDK", [&] { return lib->releaseSDK(); });
    ASSERT_TRUE(log_lines().wait_containing("stopTimeTask", releases_begun + 1));
    std::this_thread::sleep_for(pause);
    script_pulls(round + 1);  // for the task that the init's start begins
    // After the release, which it waits for.
    EXPECT_EQ(returned_by("initSDK during a release", [&] { return init(); }), RET_OK);
    pulls = pulls_received(primary.server);
    EXPECT_EQ(returned_by(start_by_bind ? "bindToken after a release" : "startTimeTask after a release",
                          [&] { return start_by_bind ? lib->bindToken(0, "tok") : lib->startTimeTask(300, false); }),
              RET_OK)
        << "a task outlived the release";
    ASSERT_TRUE(release_returns(*lib, release)) << "releaseSDK waits for a task started after it began";
    EXPECT_EQ(release.result(), RET_OK);
    EXPECT_EQ(lib->queryNotificationUnreadCount(), 0) << "the release undid the init that followed it";
  }
  // The library is initialised, and its task is released like any other.
  CallInBackground<int32_t> last("releaseSDK", [&] { return lib->releaseSDK(); });
  ASSERT_TRUE(release_returns(*lib, last));
  EXPECT_EQ(last.result(), RET_OK);
  ASSERT_EQ(init(), RET_OK);
  EXPECT_EQ(lib->startTimeTask(300, false), RET_OK) << "a task outlived the last release";
}

}  // namespace
}  // namespace tarvik_test
