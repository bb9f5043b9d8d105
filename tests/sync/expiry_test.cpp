// Expiry and revocation of stored messages against a real store.
#include "client/sync/expiry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/store/database.h"
#include "client/store/insert.h"
#include "client/store/messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/environment.h"

namespace Tarvik {
namespace {

// Gives each test a new database in its own folder, with user 7 bound. TearDown closes the
// database before the TempDir members are destroyed, so the folders are removed only after the
// close.
class ExpiryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the database is opened, so that a lookup of the data home from then on finds the
    // temporary folder and not the real one.
    tarvik_test::set_environment("XDG_DATA_HOME", keys_.path());
    ASSERT_EQ(open_db(data_.path()), RET_OK);
    // sdk_ctx is global and outlives the fixture, so the user is bound anew for every test; one
    // test binds 0 instead.
    bind_user(7);
  }
  void TearDown() override { close_db(); }

  static void bind_user(int32_t zvid) {
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.zvid = zvid;
  }
  static int64_t last_server_time() {
    std::lock_guard<std::mutex> lock(config_mutex);
    return sdk_ctx.last_server_time;
  }
  // Every value is passed as text, as the record holds strings. A failed ASSERT_EQ returns from
  // this helper only; the calling test runs on, marked as failed.
  static void store(const std::string& nid, int zvid, int expire_time, int sticky = 0, int sticky_expire = 0) {
    NotificationRecord record = {{"nid", nid},
                                 {"zvid", std::to_string(zvid)},
                                 {"create_time", "1"},
                                 {"expire_time", std::to_string(expire_time)},
                                 {"sticky", std::to_string(sticky)},
                                 {"sticky_expire", std::to_string(sticky_expire)}};
    ASSERT_EQ(insert_msg(record), RET_OK);
  }
  // "nid/zvid/sticky" of every stored row, in row order.
  static std::vector<std::string> rows() {
    NotificationList records;
    EXPECT_EQ(query_msgs(MsgFilter{}, ORDER_NONE, 0, 0, records), RET_OK);
    std::vector<std::string> out;
    for (const NotificationRecord& r : records) {
      out.push_back(r.at("nid") + "/" + r.at("zvid") + "/" + r.at("sticky"));
    }
    return out;
  }

 private:
  tarvik_test::TempDir keys_;
  tarvik_test::TempDir data_;
};

// The comparison is strict: at server time 500 the row expiring at 499 goes and the one expiring
// at 500 stays.
TEST_F(ExpiryTest, RowsBeforeTheServerTimeGoAndOneAtItStays) {
  store("a", 0, 499);
  store("b", 0, 500);
  EXPECT_TRUE(process_expired_msg("500"));
  EXPECT_EQ(last_server_time(), 500);
  EXPECT_EQ(rows(), std::vector<std::string>{"b/0/0"});
}

// The 9999 expiry keeps all three rows, so only the sticky state can change: 100 lies before 200
// and is cleared for users 7 and 8, while 300 is still ahead. The call returns true because one
// cleared row is the bound user's.
TEST_F(ExpiryTest, EndedStickyStatesAreClearedForEveryUser) {
  store("mine", 7, 9999, 1, 100);
  store("other", 8, 9999, 1, 100);
  store("later", 0, 9999, 1, 300);
  EXPECT_TRUE(process_expired_msg("200"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"mine/7/0", "other/8/0", "later/0/1"}));
}

// Both rows do change, one losing its sticky state and the other being deleted, yet the result is
// false: neither belongs to user 7 or to the whole device (zvid 0).
TEST_F(ExpiryTest, ChangesToOtherUsersAloneDoNotAskTheHostToReload) {
  store("sticky-other", 8, 9999, 1, 100);
  store("expired-other", 9, 100);
  EXPECT_FALSE(process_expired_msg("200"));
  EXPECT_EQ(rows(), std::vector<std::string>{"sticky-other/8/0"});
}

// The same expiry, 100 against 200, gives false for a row of user 7 and true for a row with zvid
// 0, so the owner alone decides the result here.
TEST_F(ExpiryTest, WithNoUserBoundOnlyDeviceRowsCount) {
  bind_user(0);
  store("user", 7, 100);
  EXPECT_FALSE(process_expired_msg("200"));
  store("device", 0, 100);
  EXPECT_TRUE(process_expired_msg("200"));
}

// The expiry of -5 makes the row a probe: had the empty text been read as time 0, the row would
// have been deleted.
TEST_F(ExpiryTest, AnEmptyServerTimeChangesNothing) {
  store("a", 0, -5);
  EXPECT_FALSE(process_expired_msg(""));
  EXPECT_EQ(last_server_time(), 0);
  EXPECT_EQ(rows().size(), 1u);
}

// "soon" is read as 0, so -5 is expired and 5 is not. The 77 set beforehand shows that the stored
// time is really overwritten, even with a smaller value.
TEST_F(ExpiryTest, AServerTimeWithoutDigitsCountsAsZero) {
  store("negative", 0, -5);
  store("positive", 0, 5);
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.last_server_time = 77;
  }
  EXPECT_TRUE(process_expired_msg("soon"));
  EXPECT_EQ(last_server_time(), 0);
  EXPECT_EQ(rows(), std::vector<std::string>{"positive/0/0"});
}

TEST_F(ExpiryTest, RevokedIdsAreDeletedForEveryUser) {
  struct Case {
    std::string revoked;
    bool reload;
    std::vector<std::string> left;
  };
  // The ids work with or without the surrounding brackets, and an empty piece, as in "11,,13", is
  // passed over. reload is true only when a deleted row belongs to user 7 or to the device: "[14]"
  // deletes its row and still gives false.
  const std::vector<Case> cases = {
      {"[11,12]", true, {"13/0/0", "14/8/0"}},  // 11 is the user's, 12 is not stored
      {"11,12", true, {"13/0/0", "14/8/0"}},
      {"[13]", true, {"11/7/0", "14/8/0"}},    // a device-wide row
      {"[14]", false, {"11/7/0", "13/0/0"}},   // stored only for another user
      {"", false, {"11/7/0", "13/0/0", "14/8/0"}},
      {"[]", false, {"11/7/0", "13/0/0", "14/8/0"}},
      {"11,,13", true, {"14/8/0"}},
      {"]11[", false, {"11/7/0", "13/0/0", "14/8/0"}},  // split unchanged: "]11[" matches nothing
      {" 11", false, {"11/7/0", "13/0/0", "14/8/0"}},   // compared exactly, nothing trimmed
  };
  for (const Case& c : cases) {
    // Every case starts from the same three rows, whatever the one before deleted: one of the
    // bound user, one of the device, one of another user.
    ASSERT_EQ(exec_sql("delete from T_NOTIFICATION"), RET_OK);
    store("11", 7, 9999);
    store("13", 0, 9999);
    store("14", 8, 9999);
    EXPECT_EQ(process_revoke_msg_ids(c.revoked), c.reload) << c.revoked;
    EXPECT_EQ(rows(), c.left) << c.revoked;
  }
}

// The stop is already in place when the call begins, yet id 11 is still deleted: the request takes
// effect between ids, not before the first. The result is true because that device row went.
TEST_F(ExpiryTest, AStopRequestEndsTheRevocationAfterTheIdUnderWay) {
  struct Case {
    const char* name;
    bool exiting;
    bool on_task_thread;  // this thread stands for the task's, asked to stop
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"exitSDK", true, false, {"12/0/0", "13/0/0"}},
      {"the task asked to stop", false, true, {"12/0/0", "13/0/0"}},
      // A stop is the task's: a revocation on another thread goes on.
      {"no stop", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(exec_sql("delete from T_NOTIFICATION"), RET_OK);
    for (const char* id : {"11", "12", "13"}) store(id, 0, 9999);
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      sdk_ctx.exiting = c.exiting;
    }
    {
      // Alive but not running is the state of a task asked to stop that has not finished. The
      // thread id then tells whether the caller is that task; the last case sets no such task, so
      // all three ids are deleted.
      std::lock_guard<std::mutex> lock(time_task_mutex);
      task_running = false;
      task_alive = c.on_task_thread;
      task_thread_id = c.on_task_thread ? std::this_thread::get_id() : std::thread::id();
    }
    EXPECT_TRUE(process_revoke_msg_ids("[11,12,13]"));
    EXPECT_EQ(rows(), c.left);
  }
  // The task state is global, so it is put back; otherwise later code in this process would take
  // this thread for a live task. exiting needs no reset, as the last case leaves it false.
  std::lock_guard<std::mutex> lock(time_task_mutex);
  task_alive = false;
  task_thread_id = std::thread::id();
}

}  // namespace
}  // namespace Tarvik
