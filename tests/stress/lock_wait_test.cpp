// A second process holding the database locked: a lock that lasts well under the budget is
// waited out and the write stored; one that lasts longer makes each export give up within
// its budget, also while the background task waits on the same lock, and releaseSDK return
// within one budget of lock waiting plus the pull in progress, however many messages it brings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/locking_process.h"
#include "tests/stress/stress_fixture.h"
#include "tests/support/bounded_call.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using LockWaitTest = StressTest;

// The library's budget of lock waiting for one export or one pull.
constexpr auto kBudget = 4s;
// Generous: the suite runs loaded and under Wine. Less than the 2 s that two statements waiting
// a 3-second time-out each would take beyond the budget.
constexpr auto kMargin = 1500ms;
// What releaseSDK sleeps after asking the task to stop, beside any waiting.
constexpr auto kStopPause = 600ms;

MessageElement unexpired(const std::string& id) {
  MessageElement element(id);
  element.create_time = 1900000000;
  element.expire_time = 200000000;
  return element;
}

// A message as the host inserts it.
std::string host_message(const std::string& nid) {
  return R"({"nid":")" + nid +
         R"(","create_time":1900000000,"expire_time":1,"title":"host","remark":"","icon_url":"","h5_url":"",)"
         R"("jump":"","box":1,"pop_type":1,"show_frequency":1,"frequency":1,"sticky":0,"sticky_expire":0,)"
         R"("msg_type":"1","ad_position_id":1})";
}

long long milliseconds(Clock::duration d) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

struct TimedExport {
  const char* name;
  std::function<int32_t(HostLibrary&)> call;
};

TEST_F(LockWaitTest, LongLockEveryExportAndTheReleaseGiveUpWithinTheirBudgetsWhileTheTaskPulls) {
  // Every pull then runs the expiry statements too: the task meets the lock between messages
  // as well as with them.
  primary->store().set_server_time(1800000000);
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(kUser, "tok"), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("process expired msg, time=", 2));  // the first pull is over
  LockingProcess locker(db_file());
  ASSERT_TRUE(locker.wait_locked());

  // Each runs more than one statement but the count, and fails.
  const TimedExport exports[] = {
      {"count", [](HostLibrary& l) { return l.queryNotificationUnreadCount(); }},
      {"insert", [](HostLibrary& l) { return l.insertNotification(host_message("host-1").c_str()); }},
      {"mark", [](HostLibrary& l) { return l.clearNotificationUnreadStateById("7400000001"); }},
  };
  auto time_exports = [&](const char* when) {
    for (const TimedExport& e : exports) {
      const auto start = Clock::now();
      EXPECT_EQ(e.call(*lib), RET_ERROR) << e.name << " " << when;
      const auto took = Clock::now() - start;
      EXPECT_LT(took, kBudget + kMargin) << e.name << " " << when << " took " << milliseconds(took) << " ms";
    }
  };
  time_exports("with the task idle");

  for (int n = 0; n < 10; ++n) primary->store().add_message(0, unexpired(numbered_id(7400000000, n)));
  ASSERT_EQ(lib->startTimeTask(0, true), RET_ALREADY_RUNNING);  // pulls without pause from its next check
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, list size=[10]."));  // about to store them
  time_exports("while the task pulls");

  for (int n = 10; n < 20; ++n) primary->store().add_message(0, unexpired(numbered_id(7400000000, n)));
  // Bounded for a pull that waits for the lock message by message, as it must not.
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, list size=[10].", 2, 90s));
  const auto start = Clock::now();
  // Released, though the bound user could not be saved.
  EXPECT_EQ(lib->releaseSDK(), RET_ERROR);
  const auto took = Clock::now() - start;
  EXPECT_LT(took, kStopPause + kBudget + kMargin) << "release took " << milliseconds(took) << " ms";
  ASSERT_TRUE(locker.release());

  // Nothing could be stored, so no pulled message reached the host: each one's failure was
  // logged instead.
  EXPECT_EQ(messages().count_containing("\"nid\":\"74000000"), 0u);
  EXPECT_EQ(log_lines().count_containing("pull_msgs_impl, insert nid=[74000000"), 20u);
  EXPECT_TRUE(stored_counts().empty());
  EXPECT_EQ(integrity(), "ok");
}

struct ShortLockWrite {
  const char* name;
  const char* entry_line;  // logged as the export begins
  std::function<int32_t(HostLibrary&)> write;
  const char* stored_condition;  // holds for exactly one row once the write is stored
};

void PrintTo(const ShortLockWrite& write, std::ostream* out) { *out << write.name; }

class ShortLockTest : public StressTest, public ::testing::WithParamInterface<ShortLockWrite> {};

TEST_P(ShortLockTest, ExportWaitsTheLockOutAndStoresItsWrite) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->insertNotification(host_message("host-1").c_str()), RET_OK);
  LockingProcess locker(db_file());
  ASSERT_TRUE(locker.wait_locked());

  log_lines().clear();
  CallInBackground<int32_t> written(GetParam().name, [&] { return GetParam().write(*lib); });
  ASSERT_TRUE(log_lines().wait_containing(GetParam().entry_line));
  std::this_thread::sleep_for(1s);  // the lock lasts well under the budget
  const bool waiting = !written.returned_within(0s);
  ASSERT_TRUE(locker.release());
  EXPECT_EQ(written.result(), RET_OK);
  EXPECT_TRUE(waiting) << "the write did not wait for the lock";
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(stored_rows(GetParam().stored_condition).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ShortLockTest,
    ::testing::Values(
        ShortLockWrite{"Insert", "insertNotification, len=",
                       [](HostLibrary& l) { return l.insertNotification(host_message("host-2").c_str()); },
                       "nid = 'host-2'"},
        ShortLockWrite{"Mark", "clearNotificationUnreadStateById, nid=[host-1]",
                       [](HostLibrary& l) { return l.clearNotificationUnreadStateById("host-1"); },
                       "nid = 'host-1' and is_read = 1"}),
    [](const ::testing::TestParamInfo<ShortLockWrite>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik_test
