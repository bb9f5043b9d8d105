// The last-resort bound of a test program: a test still running after kLimit ends the process
// with the test's name, long before ctest's own time-out would end it without a word. Tests
// bound their waits themselves (tests/support/bounded_call.h); this catches whatever they
// missed, such as an export called on the test's own thread that never returns. Linked into
// every test program as an object of its own, it registers itself before main runs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tarvik_test {
namespace {

// Above the longest test of the suite (a drain in the stress tests, bounded at 180 s), well
// below the time-out that scripts/test gives ctest (600 s).
constexpr std::chrono::seconds kLimit(240);

class TestWatchdog : public ::testing::EmptyTestEventListener {
 public:
  // Started before the first test: a test may move its own thread into a mount namespace of
  // its own and back, which a thread started meanwhile would keep it from.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    thread_ = std::thread([this] { watch(); });
  }
  void OnTestStart(const ::testing::TestInfo& test) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = std::string(test.test_suite_name()) + "." + test.name();
    deadline_ = std::chrono::steady_clock::now() + kLimit;
    changed_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.clear();
    changed_.notify_all();
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { stop(); }
  // gtest destroys its listeners as the process exits, also after an exit in the middle of a
  // test.
  ~TestWatchdog() override { stop(); }

 private:
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
      if (running_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto deadline = deadline_;
      if (changed_.wait_until(lock, deadline, [&] { return ending_ || running_.empty() || deadline_ != deadline; })) {
        continue;
      }
      std::fprintf(stderr, "%s still running after %lld s: ended by the test watchdog (a call that never returned?)\n",
                   running_.c_str(), static_cast<long long>(kLimit.count()));
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string running_;  // the test under way; empty between tests
  std::chrono::steady_clock::time_point deadline_;
  bool ending_ = false;
  std::thread thread_;
};

// gtest owns the listener from here on.
[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog);
  return true;
}();

}  // namespace
}  // namespace tarvik_test
