// The library's lifecycle under load: release and init cycles while the task pulls, and a
// release while host threads use the store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_fixture.h"
#include "tests/support/bounded_call.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

using LifecycleLoadTest = StressTest;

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

TEST_F(LifecycleLoadTest, ReleaseWhileHostThreadsUseTheStoreNeitherCrashesNorCorrupts) {
  for (int i = 0; i < 30; ++i) primary->store().add_message(0, MessageElement(numbered_id(4000000000, i)));
  ASSERT_EQ(init(), RET_OK);
  pull_without_pause(*lib);
  std::atomic<bool> stop{false};
  std::atomic<int> odd_results{0};
  std::vector<std::unique_ptr<CallInBackground<void>>> hosts;
  for (int t = 0; t < 4; ++t) {
    hosts.push_back(std::make_unique<CallInBackground<void>>("a host thread's store exports", [&, t] {
      std::vector<char> buffer(16 * 1024);
      for (int n = 0; !stop; ++n) {
        // Between a release and the next init the exports answer need init (or an error
        // for the two that give lengths); anything else they give is a success.
        int32_t r = 0;
        switch ((n + t) % 4) {
          case 0:
            r = lib->queryNotifications("{\"limit\":\"100\"}", buffer.data(), static_cast<int32_t>(buffer.size()));
            if (r < 2 && r != RET_ERROR) ++odd_results;
            break;
          case 1:
            r = lib->queryNotificationUnreadCount();
            if (r < 0 && r != RET_ERROR) ++odd_results;
            break;
          case 2:
            r = lib->clearAllNotificationUnreadState();
            if (r != RET_OK && r != RET_NEED_INIT && r != RET_ERROR && r != RET_SQL_PREPARE_FAILED) ++odd_results;
            break;
          default:
            r = lib->clearNotificationUnreadStateById(numbered_id(4000000000, n % 30).c_str());
            if (r != RET_OK && r != RET_NEED_INIT && r != RET_ERROR && r != RET_SQL_PREPARE_FAILED) ++odd_results;
            break;
        }
      }
    }));
  }
  const StopWhenLeaving stop_when_leaving(stop);
  for (int cycle = 0; cycle < 10; ++cycle) {
    ASSERT_EQ(lib->releaseSDK(), RET_OK) << cycle;
    ASSERT_EQ(init(), RET_OK) << cycle;
    pull_without_pause(*lib);
  }
  stop = true;
  for (const auto& host : hosts) host->result();
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(odd_results.load(), 0);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(stored_counts().size(), 30u);
}


}  // namespace
}  // namespace tarvik_test
