// Storing message records: the row each record gives, the defaults and the integer rule, and
// batches of new messages in one transaction.
#include "client/store/insert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/lock_wait_budget.h"
#include "client/core/sdk_context.h"
#include "client/store/database.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"

namespace Tarvik {
namespace {

using testing::SideDb;
using testing::StoreTest;

class InsertTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The user is set after the base SetUp because open_db loads the token row into the same
    // context and could replace it. config_mutex guards that context.
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.zvid = 77;
  }
  // "type:value" of a column of the only stored row, as SQLite holds it.
  std::string stored(const std::string& column) {
    // Joining with a NULL gives NULL in SQL, so ifnull turns the value into an empty text and a
    // NULL column reads "null:". The column name is pasted into the query because names cannot be
    // bound.
    SideDb side(db_file());
    return side.text("select typeof(" + column + ") || ':' || ifnull(" + column + ", '') from T_NOTIFICATION");
  }
  int64_t rows() {
    SideDb side(db_file());
    return side.number("select count(*) from T_NOTIFICATION");
  }
  // A failing ASSERT only leaves this helper and not the test that calls it, so the test goes on
  // with the old rows.
  void clear() { ASSERT_EQ(exec_sql("delete from T_NOTIFICATION"), RET_OK); }
};

// Two number rules meet here. expire_time and sticky_expire take the leading number, 0 if there is
// none, and clamp it to 32 bits, so "12abc" gives 12 and 2147483648 gives 2147483647. The other
// number columns need the whole text to be a number and keep its size: "2.0" becomes the integer
// 2, while "1.5" stays real. id replaces nid only when nid is missing, not when it is empty.
TEST_F(InsertTest, RecordsAndTheRowsTheyStore) {
  struct Case {
    const char* what;
    NotificationRecord record;
    std::map<std::string, std::string> row;  // column -> "type:value"
  };
  const std::vector<Case> cases = {
      {"neither nid nor id", {{"title", "t"}}, {{"nid", "text:0"}}},
      {"id stands in for nid", {{"id", "555"}}, {{"nid", "text:555"}}},
      {"empty nid is kept, id not looked at", {{"nid", ""}, {"id", "555"}}, {{"nid", "text:"}}},
      {"nid wins over id", {{"nid", "n1"}, {"id", "555"}}, {{"nid", "text:n1"}}},
      {"nid is not escaped", {{"nid", "a_b"}}, {{"nid", "text:a_b"}}},
      {"missing zvid is the bound user", {{"nid", "n"}}, {{"zvid", "integer:77"}}},
      {"empty zvid is the bound user", {{"nid", "n"}, {"zvid", ""}}, {{"zvid", "integer:77"}}},
      {"zvid 0 is the device", {{"nid", "n"}, {"zvid", "0"}}, {{"zvid", "integer:0"}}},
      {"given create_time", {{"nid", "n"}, {"create_time", "12345"}}, {{"create_time", "integer:12345"}}},
      {"expire_time clamps high", {{"expire_time", "2147483648"}}, {{"expire_time", "integer:2147483647"}}},
      {"expire_time clamps low", {{"expire_time", "-99999999999"}}, {{"expire_time", "integer:-2147483648"}}},
      {"expire_time reads the leading number", {{"expire_time", "12abc"}}, {{"expire_time", "integer:12"}}},
      {"expire_time without digits", {{"expire_time", "abc"}}, {{"expire_time", "integer:0"}}},
      {"expire_time skips blanks", {{"expire_time", " \t42"}}, {{"expire_time", "integer:42"}}},
      {"expire_time empty", {{"expire_time", ""}}, {{"expire_time", "integer:0"}}},
      {"sticky_expire clamps too", {{"sticky_expire", "+3000000000x"}}, {{"sticky_expire", "integer:2147483647"}}},
      {"null is NULL", {{"pop_type", "null"}}, {{"pop_type", "null:"}}},
      {"a fraction stays real", {{"frequency", "1.5"}}, {{"frequency", "real:1.5"}}},
      {"a whole real becomes an integer", {{"frequency", "2.0"}}, {{"frequency", "integer:2"}}},
      {"blanks around a number", {{"frequency", " 7 "}}, {{"frequency", "integer:7"}}},
      {"sign and exponent", {{"box", "-3e2"}}, {{"box", "integer:-300"}}},
      {"beyond 64 bits is real", {{"box", "99999999999999999999"}}, {{"box", "real:1.0e+20"}}},
      {"integer kept whole", {{"received_time", "9000000000"}}, {{"received_time", "integer:9000000000"}}},
      {"keys in another case are ignored", {{"Title", "T"}, {"BOX", "x"}}, {{"title", "text:"}, {"box", "integer:0"}}},
      {"a pulled record",
       {{"nid", "p"}, {"title", "t"}, {"box", "1"}},
       {{"reserved_text", "text:"}, {"reserved_int", "integer:0"}, {"ad_position_str", "text:"},
        {"pid", "integer:0"}, {"is_read", "integer:0"}, {"devid", "text:"}, {"msg_type", "text:"}}},
  };
  for (const Case& c : cases) {
    // Many cases share the nid "n" and the user 77. With the former row still there, the insert
    // would count as a duplicate, return RET_OK and leave the old row to be compared.
    clear();
    ASSERT_EQ(insert_msg(c.record), RET_OK) << c.what;
    ASSERT_EQ(rows(), 1) << c.what;
    for (const auto& [column, value] : c.row) EXPECT_EQ(stored(column), value) << c.what << ": " << column;
  }
}

TEST_F(InsertTest, EveryTextColumnHoldsItsStoredForm) {
  // Each of the eleven gets its name and every character that the stored form escapes.
  const std::map<std::string, std::string> stored_forms = {
      {"msg_class", "text:msg/_class a//b /[c/] /(d/) 50/% /&/_"},
      {"title", "text:title a//b /[c/] /(d/) 50/% /&/_"},
      {"remark", "text:remark a//b /[c/] /(d/) 50/% /&/_"},
      {"icon_url", "text:icon/_url a//b /[c/] /(d/) 50/% /&/_"},
      {"h5_url", "text:h5/_url a//b /[c/] /(d/) 50/% /&/_"},
      {"jump", "text:jump a//b /[c/] /(d/) 50/% /&/_"},
      {"msg_type", "text:msg/_type a//b /[c/] /(d/) 50/% /&/_"},
      {"ext", "text:ext a//b /[c/] /(d/) 50/% /&/_"},
      {"devid", "text:devid a//b /[c/] /(d/) 50/% /&/_"},
      {"reserved_text", "text:reserved/_text a//b /[c/] /(d/) 50/% /&/_"},
      {"ad_position_str", "text:ad/_position/_str a//b /[c/] /(d/) 50/% /&/_"},
  };
  NotificationRecord record = {{"nid", "n"}};
  // The column's own name at the front makes every value different, so two columns stored in each
  // other's place would be noticed. The name is escaped along with the rest: "msg_class" is stored
  // as "msg/_class".
  for (const auto& entry : stored_forms) record[entry.first] = entry.first + " a/b [c] (d) 50% &_";
  ASSERT_EQ(insert_msg(record), RET_OK);
  for (const auto& [column, stored_form] : stored_forms) EXPECT_EQ(stored(column), stored_form) << column;
}

// The default cannot be known exactly, so the clock is read on both sides of the insert and the
// stored seconds must lie between the two readings.
TEST_F(InsertTest, MissingCreateTimeIsTheCurrentTime) {
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(insert_msg({{"nid", "n"}}), RET_OK);
  const int64_t after = std::time(nullptr);
  SideDb side(db_file());
  EXPECT_EQ(side.text("select typeof(create_time) from T_NOTIFICATION"), "integer");
  const int64_t stored_time = side.number("select create_time from T_NOTIFICATION");
  EXPECT_GE(stored_time, before);
  EXPECT_LE(stored_time, after);
}

// These columns refuse what expire_time would accept: "12abc" is 12 there and an error here.
// "NULL" in capitals is refused too, although the lowercase "null" stores a NULL.
TEST_F(InsertTest, RefusedIntegerTextsStoreNothing) {
  const char* refused[] = {"", "abc", "true", "false", "NULL", "0x10", "1 2", "12abc", "--1", "1e", ".", "+"};
  const char* columns[] = {"box", "create_time", "zvid", "pid", "is_read"};
  for (const char* column : columns) {
    for (const char* text : refused) {
      if (std::string(column) == "zvid" && text[0] == '\0') continue;  // empty zvid: the bound user
      EXPECT_EQ(insert_msg({{"nid", "n"}, {column, text}}), RET_SQL_PREPARE_FAILED) << column << "=" << text;
    }
  }
  // Of the 60 combinations of column and text, 59 are tried, and none of them may leave a row
  // behind.
  EXPECT_EQ(rows(), 0);
}

TEST_F(InsertTest, IntegerRuleAgreesWithSqliteOwnNumberTest) {
  // What SQLite itself keeps as text in an INTEGER column is exactly what is refused.
  const char* texts[] = {"0",  "-0",   "+5",  ".5",   "5.",   "1e5",   "1E+5", "1e-5", "\t8\n", "\v9\f",
                         "1.", "1e+",  "e5",  "1.2.3", "- 1", "00012", "1_000", "inf",  "NaN",  "1,5",
                         " ",  "\xC2\xA0" "1", "1\r", "+-1", "0.0e0", "-", "12345678901234567890123456789012345678901"};
  SideDb side(db_file());
  side.exec("create temp table probe (v INTEGER)");
  for (const char* text : texts) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(side.get(), "insert into probe values (?)", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_text(statement, 1, text, -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    const bool number = side.text("select typeof(v) from probe") != "text";
    side.exec("delete from probe");
    clear();
    EXPECT_EQ(insert_msg({{"nid", "n"}, {"box", text}}), number ? RET_OK : RET_SQL_PREPARE_FAILED) << "[" << text << "]";
  }
}

// A duplicate is a row with the same nid and the same zvid. The second insert reports RET_OK but
// changes nothing, so callers cannot tell from the result whether a row was added. The same nid
// under zvid 4 is a separate message.
TEST_F(InsertTest, StoredRowIsLeftAsItWasByADuplicate) {
  ASSERT_EQ(insert_msg({{"nid", "n"}, {"zvid", "3"}, {"title", "first"}}), RET_OK);
  ASSERT_EQ(insert_msg({{"nid", "n"}, {"zvid", "3"}, {"title", "second"}}), RET_OK);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(stored("title"), "text:first");
  ASSERT_EQ(insert_msg({{"nid", "n"}, {"zvid", "4"}, {"title", "other user"}}), RET_OK);
  EXPECT_EQ(rows(), 2);
}

// The first insert fails on another connection's lock, the second on the store's own connection
// being set to read-only. Both must come back as RET_ERROR and not pass for the harmless
// duplicate, which returns RET_OK.
TEST_F(InsertTest, InsertFailingWhileItRunsIsAFailureAndStoresNothing) {
  SideDb side(db_file());
  side.exec("BEGIN EXCLUSIVE");
  EXPECT_EQ(insert_msg({{"nid", "locked"}}), RET_ERROR);
  side.exec("COMMIT");
  ASSERT_EQ(exec_sql("pragma query_only = 1"), RET_OK);
  EXPECT_EQ(insert_msg({{"nid", "read-only"}}), RET_ERROR);
  EXPECT_EQ(rows(), 0);
}

// A plain TEST without the fixture, so no database has been opened. The record itself is valid,
// and the failure comes from the missing connection alone.
TEST(InsertNoConnectionTest, NothingToStoreInto) {
  EXPECT_EQ(insert_msg({{"nid", "n"}}), RET_SQL_PREPARE_FAILED);
}

class InsertBatchTest : public StoreTest {
 protected:
  static BatchedMessage message(const std::string& nid, const std::string& zvid = "5") {
    BatchedMessage m;
    m.record = {{"nid", nid}, {"zvid", zvid}, {"create_time", "1"}, {"box", "1"}};
    return m;
  }
  // "nid/zvid" of every stored row, in row order.
  std::string rows() {
    SideDb side(db_file());
    return side.text("select ifnull(group_concat(nid || '/' || zvid, ' '), '') from (select * from T_NOTIFICATION order by id)");
  }
  // The file change counter in the database header: one more for every transaction that
  // wrote the file.
  uint32_t change_counter() {
    std::ifstream in(db_file(), std::ios::binary);
    unsigned char header[28] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) | (uint32_t{header[26]} << 8) | header[27];
  }
};

TEST_F(InsertBatchTest, ABatchIsOneTransaction) {
  std::vector<BatchedMessage> batch;
  for (int i = 0; i < 50; ++i) batch.push_back(message("m" + std::to_string(i)));
  const uint32_t before = change_counter();
  EXPECT_EQ(insert_new_msgs(batch, "5"), RET_OK);
  EXPECT_EQ(change_counter(), before + 1);
  SideDb side(db_file());
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 50);
}

TEST_F(InsertBatchTest, EachMessageKeepsItsOwnOutcomeAndTheRestIsStored) {
  ASSERT_EQ(insert_msg({{"nid", "old"}, {"zvid", "5"}}), RET_OK);
  ASSERT_EQ(insert_msg({{"nid", "other-user"}, {"zvid", "6"}}), RET_OK);
  std::vector<BatchedMessage> batch = {message("a"), message("old"), message("b"), message("a"),
                                       message("other-user"), message(""), message("")};
  batch[2].record["sticky"] = "1x";  // refused by its integer column
  EXPECT_EQ(insert_new_msgs(batch, "5"), RET_OK);

  EXPECT_FALSE(batch[0].already_stored);
  EXPECT_TRUE(batch[0].tried);
  EXPECT_EQ(batch[0].inserted, RET_OK);
  EXPECT_TRUE(batch[1].already_stored);
  EXPECT_FALSE(batch[1].tried);
  EXPECT_EQ(batch[2].inserted, RET_SQL_PREPARE_FAILED);
  EXPECT_EQ(batch[2].refused_key, "sticky");
  EXPECT_TRUE(batch[3].already_stored) << "the same id twice in one batch";
  EXPECT_FALSE(batch[4].already_stored) << "stored for another user only";
  EXPECT_EQ(batch[4].inserted, RET_OK);
  // Without an id: stored once, the second met the unique index.
  EXPECT_FALSE(batch[5].already_stored);
  EXPECT_TRUE(batch[6].tried);
  EXPECT_TRUE(batch[6].already_stored);
  EXPECT_EQ(batch[6].inserted, RET_OK);
  EXPECT_EQ(rows(), "old/5 other-user/6 a/5 other-user/5 /5");
}

TEST_F(InsertBatchTest, WithNoStoreOpenNothingIsTried) {
  close_db();
  std::vector<BatchedMessage> batch = {message("a")};
  EXPECT_EQ(insert_new_msgs(batch, "5"), RET_SQL_PREPARE_FAILED);
  EXPECT_FALSE(batch[0].tried);
}

TEST_F(InsertBatchTest, ABatchThatCannotBeginStoresNothing) {
  // Another connection holds the write lock, and the thread's lock-wait budget is spent.
  SideDb side(db_file());
  side.exec("begin immediate");
  std::vector<BatchedMessage> batch = {message("a"), message("b")};
  {
    const LockWaitBudget budget(std::chrono::milliseconds(0));
    EXPECT_EQ(insert_new_msgs(batch, "5"), RET_ERROR);
  }
  side.exec("rollback");
  EXPECT_FALSE(batch[0].tried);
  EXPECT_EQ(rows(), "");
}

}  // namespace
}  // namespace Tarvik
