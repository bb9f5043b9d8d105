// Marking messages read and deleting them, end to end.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"

namespace tarvik_test {
namespace {

// Checks how clearing and deleting messages through the host library changes the stored rows and
// which usage events it reports. Tests seed the store directly, call the library, then read the
// table back or look at the recorded events. The scope tests share one path: run_scope_cases
// restores the same four rows with put_copies, runs one call and compares what is left with the
// expected list. Usage events add up over a whole test, so a later count includes what earlier
// calls reported.
class ReadStateTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
    // library that failed to initialise.
    ASSERT_EQ(init(), RET_OK);
  }
  std::string db_file() const { return data.file("tarvik.db"); }

  // The message "m" for the device and the users 7 and 8, and "k" for the device, all unread.
  void put_copies() {
    // Removes what the previous case or a pull left behind; otherwise the exact row lists below
    // would not match.
    exec_on_store(db_file(), "delete from T_NOTIFICATION");
    std::vector<StoreRow> rows;
    // The zvid 0 is the device's own copy, as in a plain device_row.
    for (int64_t zvid : {0, 7, 8}) {
      StoreRow r = device_row("m");
      r.zvid = zvid;
      rows.push_back(r);
    }
    rows.push_back(device_row("k"));
    put_rows(db_file(), rows);
  }
  // "nid/zvid/is_read" of every stored row, in row order.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    // User 7's copy of "m", once read, becomes "m/7/1".
    for (const StoredRow& row : stored_rows()) out.push_back(row.at("nid") + "/" + row.at("zvid") + "/" + row.at("is_read"));
    return out;
  }

  struct ScopeCase {
    const char* name;
    std::function<int32_t(HostLibrary&)> call;
    // Holds the full table after the call, so rows that must stay untouched are checked as well as
    // the changed ones.
    std::vector<std::string> expected;
  };
  void run_scope_cases(const std::vector<ScopeCase>& cases) {
    for (const ScopeCase& c : cases) {
      // Seeding again for each case keeps them independent: a delete would otherwise leave the
      // next case without its rows.
      put_copies();
      EXPECT_EQ(c.call(lib), RET_OK) << c.name;
      EXPECT_EQ(rows(), c.expected) << c.name;
    }
  }
};

// The library is a parameter because these lambdas live at namespace scope, while the fixture's
// lib exists only inside a running test.
auto clear_m = [](HostLibrary& l) { return l.clearNotificationUnreadStateById("m"); };
auto clear_all = [](HostLibrary& l) { return l.clearAllNotificationUnreadState(); };
auto delete_m = [](HostLibrary& l) { return l.deleteNotificationById("m"); };
auto delete_all = [](HostLibrary& l) { return l.deleteAllNotification(); };

TEST_F(ReadStateTest, WithoutAUserByIdReachesEveryUserAndAllReachesTheDevice) {
  // With nobody bound, a call by id ignores the owner and reaches all three copies of "m", while
  // the calls for all messages stop at zvid 0 and leave users 7 and 8 alone.
  run_scope_cases({
      {"clear by id", clear_m, {"m/0/1", "m/7/1", "m/8/1", "k/0/0"}},
      {"clear all", clear_all, {"m/0/1", "m/7/0", "m/8/0", "k/0/1"}},
      {"delete by id", delete_m, {"k/0/0"}},
      {"delete all", delete_all, {"m/7/0", "m/8/0"}},
  });
}

TEST_F(ReadStateTest, WithABoundUserEachReachesTheDeviceAndThatUser) {
  ASSERT_TRUE(bind_and_settle(lib, 7));
  // Binding user 7 narrows the calls by id and widens the calls for all: both now cover zvid 0 and
  // 7, so user 8's copy survives unread in each case.
  run_scope_cases({
      {"clear by id", clear_m, {"m/0/1", "m/7/1", "m/8/0", "k/0/0"}},
      {"clear all", clear_all, {"m/0/1", "m/7/1", "m/8/0", "k/0/1"}},
      {"delete by id", delete_m, {"m/8/0", "k/0/0"}},
      {"delete all", delete_all, {"m/8/0"}},
  });
}

TEST_F(ReadStateTest, ShowIsSentOncePerUnreadRowInScope) {
  ASSERT_TRUE(bind_and_settle(lib, 7));
  put_copies();
  EXPECT_EQ(lib.clearNotificationUnreadStateById("m"), RET_OK);
  const std::vector<UsageEvent> shown = events_with_action("show");
  ASSERT_EQ(shown.size(), 2u);  // the device's and user 7's copies, not user 8's
  for (const UsageEvent& e : shown) {
    EXPECT_EQ(e.event, "ktq_p_s_m");
    EXPECT_EQ(e.payload, "m");
    EXPECT_EQ(e.count, 1);
  }
  // Already read: no event, and the update still answers 0.
  EXPECT_EQ(lib.clearNotificationUnreadStateById("m"), RET_OK);
  // The record is not cleared between the two calls, so a total that stays at 2 shows the second
  // call added nothing.
  EXPECT_EQ(events_with_action("show").size(), 2u);
}

TEST_F(ReadStateTest, WithoutADelegateNothingIsReportedButRowsAreMarked) {
  put_copies();
  // Dropped after init and after seeding, so just the two calls below run without it.
  lib.setVireonDelegate(nullptr);
  EXPECT_EQ(lib.clearNotificationUnreadStateById("m"), RET_OK);
  EXPECT_EQ(lib.clearAllNotificationUnreadState(), RET_OK);
  EXPECT_TRUE(events_with_action("show").empty());
  EXPECT_TRUE(events_with_action("click_all_read").empty());
  // The call by id marks the three copies of "m"; the call for all then marks "k", the device row
  // still unread.
  EXPECT_EQ(rows(), (std::vector<std::string>{"m/0/1", "m/7/1", "m/8/1", "k/0/1"}));
}

TEST_F(ReadStateTest, ClearAllReportsUnreadIdsInBatchesOfFiftyThenMarksThem) {
  std::vector<StoreRow> unread;
  for (int i = 0; i < 120; ++i) unread.push_back(device_row("u" + std::to_string(i)));
  StoreRow read = device_row("read");
  // One row that is already read, which must not turn up among the reported ids.
  read.is_read = 1;
  unread.push_back(read);
  put_rows(db_file(), unread);

  EXPECT_EQ(lib.clearAllNotificationUnreadState(), RET_OK);
  const std::vector<UsageEvent> sent = events_with_action("click_all_read");
  ASSERT_EQ(sent.size(), 3u);
  // The ids come in the store's order; together they are the unread ones, each once.
  std::set<std::string> reported;
  // 120 unread ids make two full batches and a rest: 50 + 50 + 20.
  const size_t sizes[] = {50, 50, 20};
  for (size_t batch = 0; batch < sent.size(); ++batch) {
    const std::string& payload = sent[batch].payload;
    ASSERT_EQ(payload.rfind("{\"ids\":\"", 0), 0u);
    // Strips the 8 characters checked above and the closing quote and brace, 10 in total. A
    // payload {"ids":"u0,u1"} has 15 characters, so 5 are kept: "u0,u1".
    std::stringstream ids(payload.substr(8, payload.size() - 10));
    size_t count = 0;
    for (std::string id; std::getline(ids, id, ',');) {
      // The set hides repeats, but the batch counts add up to 120; together with the 120 distinct
      // ids expected below, that rules out an id sent twice.
      reported.insert(id);
      ++count;
    }
    EXPECT_EQ(count, sizes[batch]) << batch;
    // The event's count is 1 whatever the number of ids in its batch.
    EXPECT_EQ(sent[batch].count, 1);
  }
  std::set<std::string> expected;
  for (int i = 0; i < 120; ++i) expected.insert("u" + std::to_string(i));
  EXPECT_EQ(reported, expected);
  EXPECT_TRUE(stored_rows("is_read = 0").empty());
}

TEST_F(ReadStateTest, IdArguments) {
  put_copies();
  // Init has logged by now, and the comparison below expects exactly the two lines of the null
  // calls.
  log_lines().clear();
  EXPECT_EQ(lib.clearNotificationUnreadStateById(nullptr), RET_ERROR);
  EXPECT_EQ(lib.deleteNotificationById(nullptr), RET_ERROR);
  std::vector<std::string> logged;
  for (const std::string& line : log_lines().all()) logged.push_back(log_message(line));
  EXPECT_EQ(logged, (std::vector<std::string>{"clearNotificationUnreadStateById, nid is null.",
                                              "deleteNotificationById nid is null."}));
  // The two calls differ on an empty id: delete refuses it, while clear accepts it and matches no
  // row.
  EXPECT_EQ(lib.deleteNotificationById(""), RET_PARAM_INVALID);
  EXPECT_EQ(lib.clearNotificationUnreadStateById(""), RET_OK);
  // An id that matches nothing counts as success for both calls, and the four seeded rows remain.
  EXPECT_EQ(lib.deleteNotificationById("unknown"), RET_OK);
  EXPECT_EQ(lib.clearNotificationUnreadStateById("unknown"), RET_OK);
  EXPECT_EQ(rows().size(), 4u);
  EXPECT_TRUE(log_lines().contains("clearNotificationUnreadStateById, nid=[unknown]"));
  EXPECT_TRUE(log_lines().contains("deleteNotificationById, nid=[unknown]"));
}

TEST_F(ReadStateTest, StatementsThatCannotRunAreReported) {
  exec_on_store(db_file(), "drop table T_NOTIFICATION");
  // Without the table nothing prepares (or the prepared statement fails at its step).
  for (int32_t result : {lib.clearNotificationUnreadStateById("m"), lib.clearAllNotificationUnreadState(),
                         lib.deleteNotificationById("m"), lib.deleteAllNotification()}) {
    EXPECT_TRUE(result == RET_SQL_PREPARE_FAILED || result == RET_ERROR) << result;
  }
}

TEST(ReadStateBeforeInitTest, EveryExportAnswersNeedInit) {
  HostLibrary lib;
  lib.setLoggerDelegate(record_log_line);
  // This test has no fixture and calls no init, so the four exports must refuse before touching a
  // store.
  EXPECT_EQ(lib.clearNotificationUnreadStateById("m"), RET_NEED_INIT);
  EXPECT_EQ(lib.clearAllNotificationUnreadState(), RET_NEED_INIT);
  EXPECT_EQ(lib.deleteNotificationById("m"), RET_NEED_INIT);
  EXPECT_EQ(lib.deleteAllNotification(), RET_NEED_INIT);
  // One line per call, and no other line with that text.
  EXPECT_EQ(log_lines().count_containing("need init!"), 4u);
}

}  // namespace
}  // namespace tarvik_test
