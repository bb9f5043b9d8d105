// Name lookups that never get an answer. Run inside support/silent_resolver.sh, where every
// lookup lasts the resolver's whole time-out (TARVIK_TEST_LOOKUP_SECONDS, longer than a
// request's 5 s) and the base URLs are host names: every request must still end within its
// own bound, and a lookup thread that libcurl leaves behind must find its code mapped when
// it wakes, also after the host has released and unloaded the library.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/e2e/store_access.h"
#include "tests/support/crash_exit.h"
#include "tests/support/environment.h"
#include "tests/support/harness_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long long milliseconds(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

class UnansweredLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* seconds = std::getenv("TARVIK_TEST_LOOKUP_SECONDS");
    if (seconds == nullptr) GTEST_SKIP() << "runs only under tests/support/silent_resolver.sh";
    lookup_time_ = std::chrono::seconds(std::atoi(seconds));
    ASSERT_GT(lookup_time_, 5s) << "a lookup must outlast a request's time-out";
    end_process_on_crash();
    set_environment("XDG_DATA_HOME", keys_.path());
    lib_.emplace();
    lib_->setLoggerDelegate(record_log_line);
  }

  void TearDown() override {
    if (lib_) lib_->releaseSDK();
  }

  int32_t init() {
    return lib_->initSDK("brand", 3, "device-1", "en", "1.2", data_.path().c_str(), nullptr, nullptr, 9, nullptr);
  }

  // Unloads the library as a host lets it go, then keeps the process running until every
  // lookup left behind has ended: each began before requests_ended and lasts the resolver's
  // time-out, and its thread then runs libcurl's code, which must still be mapped. A crash
  // there ends the test process.
  void unload_and_outlive_the_lookups(Clock::time_point requests_ended) {
    lib_.reset();
    std::this_thread::sleep_until(requests_ended + lookup_time_ + 3s);
  }

  TempDir data_;
  std::optional<HostLibrary> lib_;

 private:
  ScopedHarnessEnvironment environment_{"https://primary.tarvik.test", "https://fallback.tarvik.test",
                                        test_ca_file()};
  TempDir keys_;
  std::chrono::seconds lookup_time_{0};
};

TEST_F(UnansweredLookupTest, BindKeepsItsBound) {
  ASSERT_EQ(init(), RET_OK);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(lib_->bindToken(7, "tok"), RET_RESPONSE_ERROR);
  const Clock::time_point bound = Clock::now();
  // Two tries of 5 s, on the primary and on the fallback.
  EXPECT_LT(milliseconds(bound - start), 12'000);
  // Timed out, not refused at once: the lookup was under way when the time-out came.
  EXPECT_TRUE(log_lines().contains("curl error=[28]."));
  EXPECT_EQ(lib_->releaseSDK(), RET_OK);
  unload_and_outlive_the_lookups(bound);
}

TEST_F(UnansweredLookupTest, ReleaseWithAPullInFlightKeepsItsBound) {
  // A user bound before, so that the task would pull for the device and then for the user.
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib_->releaseSDK(), RET_OK);
  exec_on_store(data_.file("tarvik.db"),
                "delete from T_TOKEN; insert into T_TOKEN (zvid, devid, token, machine_no) values "
                "(7, 'device-1', 'tok', 'machine-1')");
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib_->startTimeTask(300, false), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl zvid=[0]."));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(lib_->releaseSDK(), RET_OK);
  const Clock::time_point released = Clock::now();
  // The rest of the device's pull: two tries of 5 s. The user's pull is not sent after the
  // stop: the server would hand out messages that nobody stores.
  EXPECT_LT(milliseconds(released - start), 12'000);
  EXPECT_FALSE(log_lines().contains("pull_msgs_impl zvid=[7]."));
  EXPECT_TRUE(log_lines().contains("pull_msgs, stop requested."));
  EXPECT_TRUE(log_lines().contains("curl error=[28]."));
  unload_and_outlive_the_lookups(released);
}

}  // namespace
}  // namespace tarvik_test
