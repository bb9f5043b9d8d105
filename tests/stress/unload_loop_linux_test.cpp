// Unloading the library while its task runs: dlclose stops the task and joins its thread
// before the library goes, also again and again with every core busy so that the task
// thread is preempted at any point of its end; no library code may run after dlclose has
// unmapped it. (On Windows the module stays mapped instead: e2e/unloading_windows_test.cpp.)
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"
#include "tests/support/bounded_call.h"
#include "tests/support/process_threads.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

// Busy loops on every core while it lives.
class CpuLoad {
 public:
  CpuLoad() {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      spinners_.emplace_back([this] {
        volatile uint64_t sink = 0;
        while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
      });
    }
  }
  ~CpuLoad() {
    stop_ = true;
    for (std::thread& t : spinners_) t.join();
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

struct UnloadRound {
  const char* name;
  bool release_first;  // releaseSDK before dlclose
  std::chrono::milliseconds pull_time;
  int longest_pause_ms;  // between the start of the task and the release or dlclose
  int rounds;
};

void PrintTo(const UnloadRound& round, std::ostream* out) { *out << round.name; }

using LifecycleLoadTest = StressTest;

TEST_F(LifecycleLoadTest, UnloadingTheLibraryWhileItsTaskPullsStopsTheTaskFirst) {
  make_pulls_slow(300ms);
  {
#if defined(__SANITIZE_ADDRESS__)
    // Unloaded without a release, the library leaves its store connection open; that is the
    // host's to avoid and not what this test is about.
    __lsan::ScopedDisabler connection_left_open;
#endif
    ASSERT_EQ(init(), RET_OK);
  }
  pull_without_pause(*lib);
  ASSERT_TRUE(wait_for_pulls(primary.server, 3));

  std::vector<int> task_threads;
  for (const std::string& line : log_lines().all()) {
    if (line.find("back_task, start") != std::string::npos) task_threads.push_back(log_thread_id(line));
  }
  ASSERT_FALSE(task_threads.empty());

  unload();  // in the middle of a pull or just between two
  EXPECT_EQ(dlopen(TARVIK_HARNESS_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  const size_t pulls = primary->requests_to("/v2/qrn/messages").size();
  // A task left running keeps its thread; once the thread is gone, no pull can follow.
  EXPECT_TRUE(wait_until([&] {
    for (int id : task_threads) {
      if (thread_exists(id)) return false;
    }
    return true;
  })) << "a task thread outlived the unload";
  EXPECT_EQ(primary->requests_to("/v2/qrn/messages").size(), pulls);

  // Loaded again, the library finds its store as it was left.
  primary->clear_scripts();
  primary->store().add_message(0, MessageElement("5000000001"));
  load();
  ASSERT_EQ(init(), RET_OK);
  EXPECT_EQ(integrity(), "ok");
  pull_without_pause(*lib);
  EXPECT_TRUE(messages().wait_containing("5000000001"));
}

// A host callback that restarts the task once the unload has begun: the task must end all
// the same, or the unload would wait for it forever.
HostLibrary* restarting_library = nullptr;
std::atomic<bool> unload_begun{false};
std::atomic<bool> restarted_during_unload{false};
std::atomic<int32_t> restart_during_unload{-100};
void restart_once_the_unload_began(const char*, void*) {
  if (restarted_during_unload.exchange(true)) return;
  if (!wait_until([] { return unload_begun.load(); })) return;
  std::this_thread::sleep_for(300ms);  // the unload has asked the task to stop by now
  restarting_library->stopTimeTask();
  restart_during_unload = restarting_library->startTimeTask(0, true);
}

TEST_F(LifecycleLoadTest, TaskRestartedFromItsCallbackDuringTheUnloadStillEnds) {
  primary->store().add_message(0, MessageElement("5000000002"));
  restarting_library = lib.get();
  {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler connection_left_open;  // as in the test above
#endif
    ASSERT_EQ(lib->initSDK("brand", 3, "device-1", "en", "1.2", data.path().c_str(), restart_once_the_unload_began,
                           nullptr, 9, nullptr),
              RET_OK);
  }
  ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, notify msg:"));
  unload_begun = true;
  call_that_must_return("dlclose while the task's callback restarts it", [this] { unload(); });
  EXPECT_EQ(dlopen(TARVIK_HARNESS_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  EXPECT_EQ(restart_during_unload.load(), RET_NEED_INIT);
  load();  // for the fixture's own release
}

class UnloadLoopTest : public StressTest, public ::testing::WithParamInterface<UnloadRound> {};

TEST_P(UnloadLoopTest, UnloadingWhileTheTaskRunsNeverCrashes) {
  const UnloadRound& param = GetParam();
  make_pulls_slow(param.pull_time);
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> pause_ms(0, param.longest_pause_ms);
  const CpuLoad load_every_core;
  for (int round = 0; round < param.rounds; ++round) {
    if (!lib) load();
    {
#if defined(__SANITIZE_ADDRESS__)
      // Unloaded without a release, the library leaves its store connection open; that is
      // the host's to avoid and not what this test is about.
      __lsan::ScopedDisabler connection_left_open;
#endif
      ASSERT_EQ(init(), RET_OK) << round;
      if (param.release_first) {
        ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK) << round;
      }
      const int32_t started = lib->startTimeTask(1, true);
      ASSERT_TRUE(started == RET_OK || started == RET_ALREADY_RUNNING) << round << ": " << started;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    if (param.release_first) {
      ASSERT_EQ(lib->releaseSDK(), RET_OK) << round;
    }
    unload();
    ASSERT_EQ(dlopen(TARVIK_HARNESS_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  }
  load();  // for the fixture's own release
}

// Without a release, the unload itself stops the task. With one, the first pull outlasts the
// release's 600 ms pause, so the release returns the moment the task ends and the unload
// follows at once.
INSTANTIATE_TEST_SUITE_P(
    Rounds, UnloadLoopTest,
    ::testing::Values(UnloadRound{"WithoutRelease", false, 50ms, 450, 30},
                      UnloadRound{"AfterAReleaseThatWaitedForAPull", true, 650ms, 40, 20}),
    [](const ::testing::TestParamInfo<UnloadRound>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik_test
