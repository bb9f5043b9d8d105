// Unloading the library on Linux. dlclose runs the destructors under the loader's lock, and a
// host callback on the task's thread may need that lock (an export that asks the loader, a
// plugin the callback loads): a destructor that waited there for the task would wait for
// good. So the library pins its module when its task starts, as on Windows: dlclose while
// the task runs returns at once and leaves the code mapped and the task running, whatever a
// callback does meanwhile. (Process exit: e2e/unloading_linux_test.cpp.)
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"
#include "tests/support/bounded_call.h"
#include "tests/support/shared_library.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

// The exports a callback uses after the host let go of its handle: the module stays mapped,
// so the addresses stay good.
struct Exports {
  decltype(&::initSDK) init = nullptr;
  decltype(&::releaseSDK) release = nullptr;
  decltype(&::bindToken) bind = nullptr;
  decltype(&::startTimeTask) start = nullptr;
};
Exports exports;
std::string folder;

void acting_callback(const char* message, void* context);

int32_t init_again() {
  return exports.init("brand", 3, "device-1", "en", "1.2", folder.c_str(), acting_callback, nullptr, 9, nullptr);
}

// What a callback does while the host unloads the library; 0 when every call gave what it
// should.
struct CallbackMode {
  const char* name;
  int (*calls)();
};

bool started(int32_t result) { return result == RET_OK || result == RET_ALREADY_RUNNING; }

const CallbackMode kModes[] = {
    {"initSDK", [] { return init_again() == RET_OK ? 0 : 1; }},
    {"releaseSDK, initSDK, bindToken",
     [] {
       if (exports.release() != RET_OK) return 1;
       if (init_again() != RET_OK) return 2;
       return exports.bind(kUser, "tok") == RET_OK ? 0 : 3;
     }},
    {"initSDK, startTimeTask",
     [] {
       if (init_again() != RET_OK) return 1;
       return started(exports.start(0, true)) ? 0 : 2;
     }},
    {"dlopen and dlsym of a plugin",
     [] {
       void* plugin = dlopen(TARVIK_PRODUCTION_LIBRARY, RTLD_NOW | RTLD_LOCAL);
       if (plugin == nullptr) return 1;
       const bool found = dlsym(plugin, "exitSDK") != nullptr;
       dlclose(plugin);
       return found ? 0 : 2;
     }},
};

std::atomic<int> armed_mode{-1};
std::atomic<bool> callback_entered{false};
std::atomic<bool> unload_begun{false};
std::atomic<bool> callback_done{false};
std::atomic<int> callback_result{-100};

void acting_callback(const char* message, void* context) {
  record_message(message, context);
  if (message[0] == '\0') return;
  const int mode = armed_mode.exchange(-1);
  if (mode < 0) return;
  callback_entered = true;
  if (!wait_until([] { return unload_begun.load(); })) return;
  std::this_thread::sleep_for(300ms);  // the host's dlclose is under way by now
  callback_result = kModes[mode].calls();
  callback_done = true;
}

using UnloadTest = StressTest;

TEST_F(UnloadTest, DlcloseReturnsWhateverTheTasksCallbackDoesMeanwhile) {
  folder = data.path();
  int64_t next_id = 5100000000;
  for (size_t mode = 0; mode < std::size(kModes); ++mode) {
    SCOPED_TRACE(kModes[mode].name);
    if (!lib) load();
    exports = {lib->initSDK, lib->releaseSDK, lib->bindToken, lib->startTimeTask};
    {
#if defined(__SANITIZE_ADDRESS__)
      // A library unloaded without a release keeps its store connection; the host's to avoid.
      __lsan::ScopedDisabler connection_left_open;
#endif
      ASSERT_EQ(init_again(), RET_OK);
    }
    callback_entered = false;
    unload_begun = false;
    callback_done = false;
    callback_result = -100;
    armed_mode = static_cast<int>(mode);
    primary->store().add_message(0, MessageElement(numbered_id(next_id++, 0)));
    pull_without_pause(*lib);
    ASSERT_TRUE(wait_until([] { return callback_entered.load(); })) << "no message reached the callback";

    unload_begun = true;
    call_that_must_return("dlclose while the task's callback calls the library or the loader",
                          [this] { unload(); });
    ASSERT_TRUE(wait_until([] { return callback_done.load(); }, 30s)) << "the callback's calls did not return";
    EXPECT_EQ(callback_result.load(), 0);
    EXPECT_TRUE(library_is_loaded(TARVIK_HARNESS_LIBRARY)) << "unmapped under the task";
  }
  load();  // the same module again, for the fixture's release
  EXPECT_EQ(lib->releaseSDK(), RET_OK);
}

TEST_F(UnloadTest, DlcloseWhileTheTaskPullsLeavesItsCodeMappedAndRunning) {
  make_pulls_slow(50ms);
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> pause_ms(0, 450);
  for (int round = 0; round < 10; ++round) {
    if (!lib) load();
    {
#if defined(__SANITIZE_ADDRESS__)
      __lsan::ScopedDisabler connection_left_open;  // as above
#endif
      ASSERT_EQ(init(), RET_OK) << round;
    }
    pull_without_pause(*lib);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    call_that_must_return("dlclose while the task pulls", [this] { unload(); });  // mid-pull or between two
    ASSERT_TRUE(library_is_loaded(TARVIK_HARNESS_LIBRARY)) << "unmapped under the task, round " << round;
  }
  // Nobody holds the library any more, and its task still pulls.
  ASSERT_TRUE(wait_for_pulls(primary.server, pulls_received(primary.server) + 3));
  // A host that loads it again finds it running and can release it, which ends the task.
  load();
  EXPECT_EQ(lib->releaseSDK(), RET_OK);
  const size_t pulls = pulls_received(primary.server);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(pulls_received(primary.server), pulls) << "the task pulled after the release";
}

TEST_F(UnloadTest, LibraryWhoseTaskNeverStartedIsUnloaded) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->insertNotification(
                R"({"nid":"1","create_time":1,"expire_time":1,"title":"","remark":"","icon_url":"","h5_url":"",)"
                R"("jump":"","box":1,"pop_type":1,"show_frequency":1,"frequency":1,"sticky":0,"sticky_expire":0,)"
                R"("msg_type":"1","ad_position_id":1})"),
            RET_OK);
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  unload();
  EXPECT_FALSE(library_is_loaded(TARVIK_HARNESS_LIBRARY));
  load();  // for the fixture's release
}

}  // namespace
}  // namespace tarvik_test
