// initSDK called on several threads at once for a store that is not open yet, with a host
// writing beside them: every init succeeds, saves its token row, and no write fails.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"
#include "tests/support/bounded_call.h"

namespace tarvik_test {
namespace {

using ConcurrentInitTest = StressTest;

// Lets a number of threads go on together once all of them have arrived, so that their calls
// overlap as closely as the scheduler allows.
class StartLine {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void arrive_and_wait() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

std::string host_message(int round, int n) {
  return "{\"nid\":\"h-" + std::to_string(round) + "-" + std::to_string(n) +
         "\",\"create_time\":\"1900000000\",\"expire_time\":\"2100000000\",\"title\":\"t\",\"remark\":\"r\","
         "\"icon_url\":\"\",\"h5_url\":\"\",\"jump\":\"\",\"box\":\"1\",\"pop_type\":\"0\",\"show_frequency\":\"0\","
         "\"frequency\":\"0\",\"sticky\":\"0\",\"sticky_expire\":\"0\",\"msg_type\":\"1\",\"ad_position_id\":\"1\"}";
}

TEST_F(ConcurrentInitTest, OverlappingInitsOfAStoreNotYetOpenAllSucceedAndNoWriteBesideThemFails) {
  constexpr int kRounds = 25;  // each release sleeps 0.6 s for the task's stop
  int round = 0;
  for (const int threads : {2, 4}) {
    for (int r = 0; r < kRounds; ++r, ++round) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(threads) + " inits");
      TempDir folder;  // a fresh store every round
      const std::string dir = folder.path();
      std::vector<int32_t> inits(static_cast<size_t>(threads), -100);
      std::vector<int32_t> failed_writes;
      int stored_writes = 0;
      log_lines().clear();
      call_that_must_return("overlapping initSDK calls", [&] {
        StartLine start(threads + 1);
        std::atomic<bool> inits_returned{false};
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t) {
          callers.emplace_back([&, t] {
            start.arrive_and_wait();
            inits[static_cast<size_t>(t)] =
                lib->initSDK("brand", 3, "device-1", "en", "1.2", dir.c_str(), nullptr, nullptr, 9, nullptr);
          });
        }
        // Writes until the inits have returned, and once more after.
        std::thread writer([&] {
          start.arrive_and_wait();
          for (int n = 0;; ++n) {
            const bool last = inits_returned.load();
            const int32_t written = lib->insertNotification(host_message(round, n).c_str());
            if (written == RET_OK) {
              ++stored_writes;
            } else if (written != RET_NEED_INIT) {
              failed_writes.push_back(written);
            }
            if (last) break;
          }
        });
        for (std::thread& caller : callers) caller.join();
        inits_returned = true;
        writer.join();
      });
      EXPECT_EQ(inits, std::vector<int32_t>(static_cast<size_t>(threads), RET_OK));
      EXPECT_EQ(failed_writes, std::vector<int32_t>{});
      EXPECT_GE(stored_writes, 1);
      EXPECT_FALSE(log_lines().contains("save_token, error=")) << logged_text();
      ASSERT_EQ(lib->releaseSDK(), RET_OK);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tarvik_test
