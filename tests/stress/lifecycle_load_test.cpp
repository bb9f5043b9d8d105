// The library's lifecycle under load: release and init cycles while the task pulls, and
// unloading the library while its task runs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kUser = 7;

using LifecycleLoadTest = StressTest;

// Binds the user and sets the task pulling without pause.
void pull_without_pause(HostLibrary& lib) {
  ASSERT_EQ(lib.bindToken(kUser, "tok"), RET_OK);
  const int32_t started = lib.startTimeTask(0, true);
  ASSERT_TRUE(started == RET_OK || started == RET_ALREADY_RUNNING) << started;
}

TEST_F(LifecycleLoadTest, ReleaseAndInitCyclesWhilePullsRunLoseNoMessage) {
  primary->store().set_page_size(3);
  std::set<StoredKey> sent;
  ASSERT_EQ(init(), RET_OK);
  pull_without_pause(*lib);
  int next = 0;
  for (int cycle = 0; cycle < 12; ++cycle) {
    for (int i = 0; i < 4; ++i, ++next) {
      const int32_t zvid = next % 2 == 0 ? 0 : kUser;
      const std::string id = numbered_id(3000000000, next);
      MessageElement element(id);
      element.create_time = 1900000000;
      element.expire_time = 200000000;
      primary->store().add_message(zvid, element);
      sent.insert({zvid, id});
    }
    std::this_thread::sleep_for(20ms);  // let a pull or two start
    ASSERT_EQ(lib->releaseSDK(), RET_OK) << cycle;
    ASSERT_EQ(init(), RET_OK) << cycle;
    pull_without_pause(*lib);
  }
  ASSERT_TRUE(wait_until_drained(primary.server, {0, kUser}));
  ASSERT_TRUE(wait_for_pulls(primary.server, primary->requests_to("/v2/qrn/messages").size() + 2));
  ASSERT_EQ(lib->releaseSDK(), RET_OK);

  EXPECT_EQ(integrity(), "ok");
  std::set<StoredKey> stored;
  for (const auto& [key, count] : stored_counts()) {
    EXPECT_EQ(count, 1) << key.second;
    stored.insert(key);
  }
  EXPECT_EQ(stored, sent);
  EXPECT_EQ(messages().size(), sent.size());
}

TEST_F(LifecycleLoadTest, UnloadingTheLibraryWhileItsTaskPullsStopsTheTaskFirst) {
  primary->script_always(
      "/v2/qrn/messages",
      ScriptedResponse::json(200, R"({"code":0,"data":{"machine_no":"machine-1","list":[]}})").after(300ms));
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

  unload();  // in the middle of a pull or just between two
  EXPECT_EQ(dlopen(TARVIK_HARNESS_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  const size_t pulls = primary->requests_to("/v2/qrn/messages").size();
  std::this_thread::sleep_for(1s);  // several pulls' worth: a task left running would show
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

}  // namespace
}  // namespace tarvik_test
