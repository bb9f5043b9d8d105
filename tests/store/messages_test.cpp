// The statements over stored messages, on a real database.
#include "client/store/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/core/sdk_context.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"
#include "tests/support/older_schema.h"
#include "tests/support/environment.h"

namespace Tarvik {
namespace {

using testing::SideDb;
using testing::StoreTest;
using testing::TempDir;

using Fields = std::vector<std::pair<std::string, SqlValue>>;

// Stores one row with the given columns, every value bound.
void add_row(const Fields& fields) {
  // Builds the column list and the placeholder list in step with the values: nid and zvid give
  // "nid, zvid" and "?, ?". The n-th mark therefore binds the n-th value, and text reaches the
  // table exactly as the test wrote it, with no escaping added here.
  std::string names, marks;
  SqlValues values;
  for (const auto& [name, value] : fields) {
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(value);
  }
  // A failed ASSERT returns from this helper only; the calling test is marked failed but runs on.
  ASSERT_EQ(exec_sql("insert into T_NOTIFICATION (" + names + ") values (" + marks + ")", values), RET_OK);
}

SqlValue i(int64_t v) { return SqlValue::integer(v); }
SqlValue t(const std::string& v) { return SqlValue::text(v); }

// Keeps the order of the records, so a test can compare the order a query returned.
std::vector<std::string> nids_of(const NotificationList& records) {
  std::vector<std::string> nids;
  for (const NotificationRecord& r : records) nids.push_back(r.at("nid"));
  return nids;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Sets the user that query_unread_nids reads from sdk_ctx. The lock ends with this function, so it
// is not held while the store functions run.
void bind_user(int32_t zvid) {
  std::lock_guard<std::mutex> lock(config_mutex);
  sdk_ctx.zvid = zvid;
}

class MessagesTest : public StoreTest {};

TEST_F(MessagesTest, QueryFiltersOrdersAndPages) {
  // 25 rows; create_time runs against the insertion order so that order by create_time shows.
  for (int n = 0; n < 25; ++n) {
    char nid[8];
    // The zero padding makes text order equal to number order, which the sorted comparison at the
    // end of the test relies on.
    std::snprintf(nid, sizeof(nid), "n%02d", n);
    // Even rows belong to user 0 and odd rows to user 7; create_time falls from 1000 for n00 to
    // 976 for n24.
    add_row({{"nid", t(nid)}, {"zvid", i(n % 2 == 0 ? 0 : 7)}, {"create_time", i(1000 - n)}});
  }
  // Names a run of rows with both ends included, counting up or down by the sign of step: nids(4,
  // 0, -1) gives n04, n03, n02, n01, n00. A step of 0 must not be passed, since the loop would not
  // advance.
  auto nids = [](int from, int to, int step) {
    std::vector<std::string> out;
    for (int n = from; step > 0 ? n <= to : n >= to; n += step) {
      char nid[8];
      std::snprintf(nid, sizeof(nid), "n%02d", n);
      out.push_back(nid);
    }
    return out;
  };
  struct Case {
    const char* what;
    MsgFilter filter;
    MsgOrder order;
    int32_t offset, limit;
    std::vector<std::string> expected;
  };
  // Ascending time starts at n24. Offset 20 then skips n24 to n05 and leaves five rows, fewer than
  // the limit of 10. The two-value filter keeps times below 980, which are n21 to n24, and of
  // these only the even rows: n24 at 976, then n22 at 978.
  const std::vector<Case> cases = {
      {"ascending, all", {}, ORDER_CREATE_TIME_ASC, 0, 0, nids(24, 0, -1)},
      {"descending, all", {}, ORDER_CREATE_TIME_DESC, 0, 0, nids(0, 24, 1)},
      {"offset past most rows", {}, ORDER_CREATE_TIME_ASC, 20, 10, nids(4, 0, -1)},
      {"limit 0 ignores the offset", {}, ORDER_CREATE_TIME_DESC, 20, 0, nids(0, 24, 1)},
      {"negative offset counts as 0", {}, ORDER_CREATE_TIME_DESC, -5, 3, nids(0, 2, 1)},
      {"a page in the middle", {}, ORDER_CREATE_TIME_DESC, 10, 2, nids(10, 11, 1)},
      {"user filter", {"zvid = ?", {i(7)}}, ORDER_CREATE_TIME_DESC, 0, 3, {"n01", "n03", "n05"}},
      {"filter of two values", {"create_time < ? and zvid = ?", {i(980), i(0)}}, ORDER_CREATE_TIME_ASC, 0, 0,
       {"n24", "n22"}},
      {"an or inside the filter stays inside", {"zvid = ? or zvid = ?", {i(0), i(7)}}, ORDER_CREATE_TIME_DESC, 0, 2,
       {"n00", "n01"}},
      {"nothing matches", {"zvid = ?", {i(99)}}, ORDER_CREATE_TIME_ASC, 0, 0, {}},
  };
  for (const Case& c : cases) {
    NotificationList records(3);  // a list that held records before is emptied
    ASSERT_EQ(query_msgs(c.filter, c.order, c.offset, c.limit, records), RET_OK) << c.what;
    EXPECT_EQ(nids_of(records), c.expected) << c.what;
  }
  // ORDER_NONE promises no order, so the names are sorted before they are compared.
  NotificationList unordered;
  ASSERT_EQ(query_msgs({}, ORDER_NONE, 0, 0, unordered), RET_OK);
  EXPECT_EQ(sorted(nids_of(unordered)), nids(0, 24, 1));
}

TEST_F(MessagesTest, RowBecomesARecordOf27Texts) {
  // Every text column holds a stored form with "/", "_" and "(" in it, so that a column read
  // without unescaping shows; nid alone is read as it is stored.
  add_row({{"nid", t("0/_1//")},
           {"msg_class", t("c/_1///(a/)")},
           {"create_time", i((int64_t{1} << 32) + 1)},
           {"expire_time", i(2147483647)},
           {"received_time", i(int64_t{1} << 31)},
           {"title", t("a/_b///(t/)")},
           {"remark", t("50/% off///_/(r")},
           {"icon_url", t("https:////x//y/_/(i/)")},
           {"h5_url", t("https:////h5.test//it's/_/(q/)?q=1")},
           {"jump", t("/(j/)///_")},
           {"box", i(-5)},
           {"pop_type", SqlValue::null()},
           {"show_frequency", i(0)},
           {"frequency", i(3)},
           {"sticky", i(1)},
           {"sticky_expire", i(-2147483648LL)},
           {"msg_type", t("/[t/]///_/(")},
           {"ad_position_id", i(12)},
           {"ext", t("{\"k\":\"a//b/_/(c/)\"}")},
           {"devid", t("d/&e///_/(")},
           {"zvid", i(7)},
           {"is_read", i(0)},
           {"reserved_text", t("r///_/(")},
           {"reserved_int", i(9)},
           {"ad_position_str", t("1,a/_b///(c")},
           {"pid", i(4)}});
  NotificationList records;
  ASSERT_EQ(query_msgs({}, ORDER_NONE, 0, 0, records), RET_OK);
  ASSERT_EQ(records.size(), 1u);
  const NotificationRecord expected = {
      {"id", "1"},           {"nid", "0/_1//"},       {"msg_class", "c_1/(a)"},
      {"create_time", "1"},  {"expire_time", "2147483647"}, {"received_time", "-2147483648"},
      {"title", "a_b/(t)"},  {"remark", "50% off/_(r"}, {"icon_url", "https://x/y_(i)"},
      {"h5_url", "https://h5.test/it's_(q)?q=1"}, {"jump", "(j)/_"}, {"box", "-5"},
      {"pop_type", "0"},     {"show_frequency", "0"}, {"frequency", "3"},
      {"sticky", "1"},       {"sticky_expire", "-2147483648"}, {"msg_type", "[t]/_("},
      {"ad_position_id", "12"}, {"ext", "{\"k\":\"a/b_(c)\"}"}, {"devid", "d&e/_("},
      {"zvid", "7"},         {"is_read", "0"},        {"reserved_text", "r/_("},
      {"reserved_int", "9"}, {"ad_position_str", "1,a_b/(c"}, {"pid", "4"},
  };
  EXPECT_EQ(records.front(), expected);
}

TEST_F(MessagesTest, NullNidReadsEmpty) {
  // Neither nid nor title is given. Both keys must still be in the record, because at() throws on
  // a missing key.
  add_row({{"zvid", i(0)}});
  NotificationList records;
  ASSERT_EQ(query_msgs({}, ORDER_NONE, 0, 0, records), RET_OK);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.front().at("nid"), "");
  EXPECT_EQ(records.front().at("title"), "");
}

// Does not use StoreTest, whose SetUp would open the store before the older file could be put in
// place.
TEST(OlderRowsTest, RowsFromBeforeTheMigrationReadDefaults) {
  TempDir dir;
  // Set before open_db, so that the key folder lies inside the temporary folder and not in the
  // real home of whoever runs the test.
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  {
    // The inner scope closes this connection before the store opens the same file.
    SideDb older(dir.path() / "tarvik.db");
    older.exec(std::string(tarvik_test::kOlderNotificationTable) +
               "INSERT INTO T_NOTIFICATION (nid, zvid, title) VALUES ('old', 0, 'x/_y');");
  }
  ASSERT_EQ(open_db(dir.path().string()), RET_OK);
  ASSERT_TRUE(add_column("T_NOTIFICATION", "ad_position_str", "TEXT"));
  ASSERT_TRUE(add_column("T_NOTIFICATION", "pid", "INTEGER"));
  NotificationList records;
  ASSERT_EQ(query_msgs({}, ORDER_NONE, 0, 0, records), RET_OK);
  ASSERT_EQ(records.size(), 1u);
  // The old row was written without the last two columns, yet it gives the same 27 keys as a new
  // one, with "0" for the integer and "" for the text.
  EXPECT_EQ(records.front().size(), 27u);
  EXPECT_EQ(records.front().at("pid"), "0");
  EXPECT_EQ(records.front().at("ad_position_str"), "");
  EXPECT_EQ(records.front().at("title"), "x_y");
  // There is no fixture to close the store, so it is closed here, before dir goes out of scope and
  // its folder with it.
  close_db();
}

TEST_F(MessagesTest, CountsRowsOfTheFilter) {
  add_row({{"nid", t("a")}, {"zvid", i(0)}, {"is_read", i(0)}});
  add_row({{"nid", t("b")}, {"zvid", i(7)}, {"is_read", i(1)}});
  add_row({{"nid", t("c")}, {"zvid", i(7)}, {"is_read", i(0)}});
  struct Case {
    MsgFilter filter;
    int32_t count;
  };
  // The last filter binds a text containing a quote and an or. As a bound value it is merely a nid
  // that no row has, so the count is 0; pasted into the statement it would have matched all three
  // rows.
  const std::vector<Case> cases = {
      {{}, 3},
      {{"zvid = ?", {i(7)}}, 2},
      {{"zvid = ? and is_read = ?", {i(7), i(0)}}, 1},
      {{"nid = ?", {t("a' or 1=1 --")}}, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that an expected 0 proves the function wrote its result.
    int32_t count = -1;
    ASSERT_EQ(count_msgs(c.filter, count), RET_OK) << c.filter.condition;
    EXPECT_EQ(count, c.count) << c.filter.condition;
  }
  // An unknown column fails when the statement is prepared, and the caller's number must then stay
  // as it was.
  int32_t count = 42;
  EXPECT_EQ(count_msgs({"no_such_column = ?", {i(1)}}, count), RET_SQL_PREPARE_FAILED);
  EXPECT_EQ(count, 42);
}

TEST_F(MessagesTest, UnreadNidsOfTheDeviceAndTheBoundUser) {
  // query_unread_nids takes no user argument; it covers the rows of user 0 and those of the user
  // bound here.
  bind_user(7);
  add_row({{"nid", t("device")}, {"zvid", i(0)}, {"is_read", i(0)}});
  add_row({{"nid", t("mine")}, {"zvid", i(7)}, {"is_read", i(0)}});
  // The same nid as the device row, under the bound user. The result lists it twice, so callers
  // must not expect unique nids.
  add_row({{"nid", t("device")}, {"zvid", i(7)}, {"is_read", i(0)}});
  add_row({{"nid", t("other-user")}, {"zvid", i(8)}, {"is_read", i(0)}});
  add_row({{"nid", t("read")}, {"zvid", i(7)}, {"is_read", i(1)}});
  // Read state 2 is not unread: only 0 counts.
  add_row({{"nid", t("two")}, {"zvid", i(7)}, {"is_read", i(2)}});
  // The old entry shows that the list is replaced and not appended to.
  std::list<std::string> nids = {"stale"};
  ASSERT_EQ(query_unread_nids(nids), RET_OK);
  EXPECT_EQ(sorted({nids.begin(), nids.end()}), (std::vector<std::string>{"device", "device", "mine"}));
}

TEST_F(MessagesTest, HasMsgMatchesNidAndUserExactly) {
  add_row({{"nid", t("0123")}, {"zvid", i(5)}});
  add_row({{"nid", t("a_b")}, {"zvid", i(0)}});
  struct Case {
    const char* nid;
    const char* zvid;
    bool found;
  };
  // The nid is compared as text, so "123" does not find "0123". "a%" and "axb" do not find "a_b",
  // so % and _ are no wildcards. User "0" means the device rows alone, not every user.
  const Case cases[] = {
      {"0123", "5", true}, {"123", "5", false}, {"0123", "0", false}, {"0123", "6", false},
      {"0123 ", "5", false}, {"", "5", false}, {"0123", "", false}, {"a_b", "0", true},
      {"a%", "0", false},  {"axb", "0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_msg(c.nid, c.zvid), c.found) << c.nid << " / " << c.zvid;
}

TEST_F(MessagesTest, DeleteMsgKeepsToItsUserScope) {
  struct Case {
    const char* zvid;
    std::vector<std::string> remaining;  // "nid:zvid" of the rows left
  };
  // User "0" deletes the message for everybody. Any other user deletes their own row and the
  // device row: "7" removes m:0 and m:7 and leaves m:8. User "9" has no row of their own, so only
  // m:0 goes.
  const Case cases[] = {
      {"0", {"other:7"}},
      {"7", {"m:8", "other:7"}},
      {"8", {"m:7", "other:7"}},
      {"9", {"m:7", "m:8", "other:7"}},
  };
  for (const Case& c : cases) {
    // Each case deletes rows, so the table is emptied and filled again to give every case the same
    // four.
    ASSERT_EQ(exec_sql("delete from T_NOTIFICATION"), RET_OK);
    for (int zvid : {0, 7, 8}) add_row({{"nid", t("m")}, {"zvid", i(zvid)}});
    add_row({{"nid", t("other")}, {"zvid", i(7)}});
    ASSERT_EQ(delete_msg("m", c.zvid), RET_OK) << c.zvid;
    std::vector<std::string> left;
    NotificationList records;
    ASSERT_EQ(query_msgs({}, ORDER_NONE, 0, 0, records), RET_OK);
    for (const auto& r : records) left.push_back(r.at("nid") + ":" + r.at("zvid"));
    EXPECT_EQ(sorted(left), c.remaining) << c.zvid;
  }
  // An empty nid or user is refused with its own code, and the count below shows that nothing was
  // deleted.
  EXPECT_EQ(delete_msg("", "7"), RET_PARAM_INVALID);
  EXPECT_EQ(delete_msg("other", ""), RET_PARAM_INVALID);
  int32_t count = 0;
  ASSERT_EQ(count_msgs({}, count), RET_OK);
  EXPECT_EQ(count, 3);  // the rows of the last case
}

TEST_F(MessagesTest, IsMsgReadOnlyForReadStateOne) {
  add_row({{"nid", t("read")}, {"zvid", i(3)}, {"is_read", i(1)}});
  add_row({{"nid", t("unread")}, {"zvid", i(3)}, {"is_read", i(0)}});
  add_row({{"nid", t("two")}, {"zvid", i(3)}, {"is_read", i(2)}});
  // is_read is left out of this row; it must not count as read.
  add_row({{"nid", t("null")}, {"zvid", i(3)}});
  struct Case {
    const char* nid;
    const char* zvid;
    bool read;
  };
  // The user must match exactly here too: the row of user 3 is not found through "0" or through an
  // empty user.
  const Case cases[] = {{"read", "3", true},  {"read", "0", false},  {"read", "", false}, {"", "3", false},
                        {"unread", "3", false}, {"two", "3", false}, {"null", "3", false}, {"gone", "3", false}};
  for (const Case& c : cases) EXPECT_EQ(is_msg_read(c.nid, c.zvid), c.read) << c.nid << " / " << c.zvid;
}

class ExpiryTest : public MessagesTest {
 protected:
  void SetUp() override {
    // Opens the store; add_row needs the connection, so this must come first.
    MessagesTest::SetUp();
    // nid, zvid, expire_time, sticky, sticky_expire; the time used below is 1000.
    struct Row {
      const char* nid;
      int zvid, expire, sticky, sticky_expire;
    };
    // mine-new is the row that tells the two times apart: it expires at 2000 but its sticky time
    // ended at 500. mine-now sits exactly on 1000 to test the border, and mine-old is the one row
    // that is not sticky.
    const Row rows[] = {
        {"dev-old", 0, 999, 1, 999},  {"mine-old", 7, 10, 0, 10},    {"mine-now", 7, 1000, 1, 1000},
        {"mine-new", 7, 2000, 1, 500}, {"other-old", 8, 5, 1, 5},    {"other-new", 8, 3000, 1, 3000},
    };
    for (const Row& r : rows) {
      add_row({{"nid", t(r.nid)},
               {"zvid", i(r.zvid)},
               {"expire_time", i(r.expire)},
               {"sticky", i(r.sticky)},
               {"sticky_expire", i(r.sticky_expire)}});
    }
  }
  // Reads the whole table as sorted "nid=value" texts, so one comparison shows both which rows are
  // left and what they hold.
  std::vector<std::string> column_of(const std::string& key) {
    NotificationList records;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_EQ(query_msgs({}, ORDER_NONE, 0, 0, records), RET_OK);
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.at("nid") + "=" + r.at(key));
    return sorted(out);
  }
};

TEST_F(ExpiryTest, CountsCoverTheDeviceAndTheUserWithStrictComparisons) {
  // With false the expire_time is compared; with true it is sticky_expire, and only rows with
  // sticky 1 count.
  EXPECT_EQ(count_expired_msgs("7", false, 1000), 2);  // dev-old, mine-old
  EXPECT_EQ(count_expired_msgs("7", true, 1000), 2);   // dev-old, mine-new; not mine-old (sticky 0)
  EXPECT_EQ(count_expired_msgs("8", false, 1000), 2);  // dev-old, other-old
  EXPECT_EQ(count_expired_msgs("0", false, 1000), 1);  // dev-old
  EXPECT_EQ(count_expired_msgs("7", false, 999), 1);   // mine-old; dev-old's 999 is not below
  // An empty user counts nothing, not even the expired device row.
  EXPECT_EQ(count_expired_msgs("", false, 1000), 0);
}

TEST_F(ExpiryTest, CancelStickyReachesEveryUser) {
  ASSERT_TRUE(cancel_sticky_expire_msg(1000));
  // mine-new loses its sticky mark although its expire_time is still ahead, since only
  // sticky_expire decides. mine-now keeps it, because 1000 is not below 1000.
  EXPECT_EQ(column_of("sticky"), (std::vector<std::string>{"dev-old=0", "mine-new=0", "mine-now=1", "mine-old=0",
                                                           "other-new=1", "other-old=0"}));
}

TEST_F(ExpiryTest, DeleteExpiredReachesEveryUser) {
  ASSERT_TRUE(delete_expire_msg(1000));
  // Here expire_time alone decides: 999, 10 and 5 go, while mine-new stays in spite of its sticky
  // time of 500.
  EXPECT_EQ(column_of("expire_time"),
            (std::vector<std::string>{"mine-new=2000", "mine-now=1000", "other-new=3000"}));
}

TEST_F(ExpiryTest, StatementsFailingWhileTheyRunAreFailuresAndChangeNothing) {
  bind_user(7);
  SideDb side(db_file());
  // While the second connection holds this transaction, the store's statements can still be
  // prepared but fail when they run. That gives RET_ERROR and not RET_SQL_PREPARE_FAILED.
  side.exec("BEGIN EXCLUSIVE");
  int32_t count = 42;
  EXPECT_EQ(count_msgs({}, count), RET_ERROR);
  EXPECT_EQ(count, 42);
  NotificationList records(2);
  EXPECT_EQ(query_msgs({}, ORDER_CREATE_TIME_ASC, 0, 0, records), RET_ERROR);
  EXPECT_TRUE(records.empty());
  std::list<std::string> nids = {"stale"};
  EXPECT_EQ(query_unread_nids(nids), RET_ERROR);
  EXPECT_TRUE(nids.empty());
  EXPECT_FALSE(has_msg("mine-old", "7"));
  // This function has no error code, so a failure looks the same as no expired messages; has_msg
  // likewise answers false.
  EXPECT_EQ(count_expired_msgs("7", false, 1000), 0);
  EXPECT_FALSE(cancel_sticky_expire_msg(1000));
  EXPECT_FALSE(delete_expire_msg(1000));
  EXPECT_EQ(delete_msg("mine-old", "7"), RET_ERROR);
  side.exec("COMMIT");
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 6);
  // Five of the six rows started with sticky 1, so 5 shows that the failed cancel changed none.
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION where sticky = 1"), 5);
  // Makes writes fail on the store's own connection with no lock involved, a second way for a
  // delete to fail while it runs.
  ASSERT_EQ(exec_sql("pragma query_only = 1"), RET_OK);
  EXPECT_FALSE(delete_expire_msg(1000));
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 6);
}

// No fixture opens the store here, so there is no connection and the statements cannot even be
// prepared. The count stays untouched while the lists are emptied, and functions without an error
// code answer false or 0.
TEST(MessagesNoConnectionTest, EveryStatementFailsCleanly) {
  int32_t count = 5;
  EXPECT_EQ(count_msgs({}, count), RET_SQL_PREPARE_FAILED);
  EXPECT_EQ(count, 5);
  NotificationList records(1);
  EXPECT_EQ(query_msgs({}, ORDER_NONE, 0, 0, records), RET_SQL_PREPARE_FAILED);
  EXPECT_TRUE(records.empty());
  std::list<std::string> nids = {"x"};
  EXPECT_EQ(query_unread_nids(nids), RET_SQL_PREPARE_FAILED);
  EXPECT_TRUE(nids.empty());
  EXPECT_FALSE(has_msg("a", "0"));
  EXPECT_EQ(delete_msg("a", "0"), RET_SQL_PREPARE_FAILED);
  EXPECT_FALSE(is_msg_read("a", "0"));
  EXPECT_EQ(count_expired_msgs("0", true, 1), 0);
  EXPECT_FALSE(cancel_sticky_expire_msg(1));
  EXPECT_FALSE(delete_expire_msg(1));
}

}  // namespace
}  // namespace Tarvik
