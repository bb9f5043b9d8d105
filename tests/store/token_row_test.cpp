// The token row: saved protected for the current user, loaded back into sdk_ctx. What a
// protected text that does not open gives is tested per platform (token_row_*_test.cpp).
#include "client/store/token_row.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "client/platform/data_protection.h"
#include "client/store/database.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"

namespace Tarvik {
namespace {

using testing::SideDb;
using testing::StoreTest;
using testing::TokenFields;
using testing::set_token_fields;
using testing::token_fields;

class TokenRowTest : public StoreTest {
 protected:
  // Reads the raw database file, past SQLite, so a test can look for a text anywhere in it and not
  // just in the token column.
  std::string file_bytes() const {
    std::ifstream in(db_file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(TokenRowTest, SavedRowLoadsBackAsItWas) {
  // The values contain characters that the stored form marks with a slash, as well as slashes of
  // their own, so a missed or doubled conversion would show. The numbers include a negative one
  // and the largest 32-bit one.
  const std::vector<TokenFields> rows = {
      {42, "dev_1(a)", "tok/[en]%&", "m_1"},
      {-7, "", "", ""},
      {2147483647, "C:\\x/y", "plain", "\xE4\xBD\xA0"},
  };
  for (const TokenFields& row : rows) {
    set_token_fields(row);
    ASSERT_EQ(save_token(), RET_OK);
    // Different values in every field, so the comparison passes only if load_token sets all four.
    set_token_fields({1, "other", "other", "other"});
    ASSERT_EQ(load_token(), RET_OK);
    EXPECT_EQ(token_fields(), row);
  }
}

TEST_F(TokenRowTest, RowHoldsStoredFormsAndTheTokenProtected) {
  // Long and distinctive, so finding it in the file could not be chance.
  const std::string token = "SECRETTOKEN0123456789abcdef";
  set_token_fields({5, "dev_1", token, "m%1"});
  ASSERT_EQ(save_token(), RET_OK);
  SideDb side(db_file());
  EXPECT_EQ(side.number("select count(*) from T_TOKEN"), 1);
  EXPECT_EQ(side.text("select zvid from T_TOKEN"), "5");
  // devid and machine_no are stored with a slash before the special character: "dev_1" becomes
  // "dev/_1". They stay readable; only the token is protected.
  EXPECT_EQ(side.text("select devid from T_TOKEN"), "dev/_1");
  EXPECT_EQ(side.text("select machine_no from T_TOKEN"), "m/%1");
  EXPECT_TRUE(platform::is_protected_text(side.text("select token from T_TOKEN")));
  EXPECT_EQ(file_bytes().find(token), std::string::npos);
  EXPECT_NE(file_bytes().find("dev/_1"), std::string::npos);  // the file is really read
}

TEST_F(TokenRowTest, EmptyTokenIsStoredEmpty) {
  set_token_fields({3, "dev", "", "m"});
  ASSERT_EQ(save_token(), RET_OK);
  SideDb side(db_file());
  // An empty token is stored as it is and not as a protected empty text.
  EXPECT_EQ(side.text("select token from T_TOKEN"), "");
  set_token_fields({0, "", "stale", ""});
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), (TokenFields{3, "dev", "", "m"}));
}

TEST_F(TokenRowTest, ClearTokenOfAnOlderVersionLoadsAndIsRewrittenProtected) {
  {
    SideDb side(db_file());
    // A token in the stored form but without protection. Loading it only undoes the slash, so
    // "old/_token" reads "old_token".
    side.exec("insert into T_TOKEN (zvid, devid, token, machine_no) values (9, 'dev', 'old/_token', 'm')");
  }
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), (TokenFields{9, "dev", "old_token", "m"}));
  // Saving what was just loaded is what turns the clear row into a protected one; loading alone is
  // not shown to do so.
  ASSERT_EQ(save_token(), RET_OK);
  SideDb side(db_file());
  EXPECT_TRUE(platform::is_protected_text(side.text("select token from T_TOKEN")));
  set_token_fields({});
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), (TokenFields{9, "dev", "old_token", "m"}));
}

TEST_F(TokenRowTest, EmptyTableAndNullColumns) {
  const TokenFields kept{6, "dev", "tok", "m"};
  set_token_fields(kept);
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), kept);  // an empty table changes nothing
  {
    SideDb side(db_file());
    // A row of nulls is still a row: it replaces the kept values with 0 and empty texts, whereas
    // an empty table left them alone.
    side.exec("insert into T_TOKEN (zvid) values (NULL)");
  }
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), TokenFields{});
}

TEST_F(TokenRowTest, RowThatCannotBeReadIsAFailureAndChangesNothing) {
  set_token_fields({4, "dev", "tok", "m"});
  ASSERT_EQ(save_token(), RET_OK);
  SideDb side(db_file());
  // Blocks the store's connection from both reading and writing until the COMMIT below.
  side.exec("BEGIN EXCLUSIVE");
  // Differs from the saved row, so a load that wrote some fields before failing, or a save that
  // got through, would show.
  set_token_fields({1, "x", "y", "z"});
  EXPECT_EQ(load_token(), RET_ERROR);
  EXPECT_EQ(token_fields(), (TokenFields{1, "x", "y", "z"}));
  EXPECT_EQ(save_token(), RET_ERROR);
  side.exec("COMMIT");
  set_token_fields({});
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), (TokenFields{4, "dev", "tok", "m"}));
}

TEST_F(TokenRowTest, RowWhoseReplacementFailsStaysAsItWas) {
  set_token_fields({4, "dev", "tok", "m"});
  ASSERT_EQ(save_token(), RET_OK);
  SideDb side(db_file());
  const std::string before = side.text("select id || zvid || devid || token || machine_no from T_TOKEN");
  // The old row's deletion succeeds; the new row's insertion is refused.
  side.exec("CREATE TRIGGER refuse BEFORE INSERT ON T_TOKEN BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  set_token_fields({8, "dev2", "tok2", "m2"});
  EXPECT_EQ(save_token(), RET_ERROR);
  EXPECT_EQ(side.number("select count(*) from T_TOKEN"), 1);
  EXPECT_EQ(side.text("select id || zvid || devid || token || machine_no from T_TOKEN"), before);
  set_token_fields({});
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), (TokenFields{4, "dev", "tok", "m"}));
  // The store takes the next save once the insertion is allowed again.
  side.exec("DROP TRIGGER refuse;");
  set_token_fields({8, "dev2", "tok2", "m2"});
  EXPECT_EQ(save_token(), RET_OK);
  EXPECT_EQ(side.number("select count(*) from T_TOKEN"), 1);
  EXPECT_EQ(side.text("select zvid || devid || machine_no from T_TOKEN"), "8dev2m2");
}

TEST_F(TokenRowTest, FailedSaveLogsItsReasonButNeverTheToken) {
  const std::string token = "SECRETTOKEN0123456789abcdef";
  set_token_fields({5, "dev", token, "m"});
  // A store whose row cannot be written: the connection refuses writes, or a trigger fails
  // with a message that quotes the protected token.
  struct Case {
    const char* what;
    const char* setup;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"read-only connection", "pragma query_only = 1",
       {"[error] sql step, error=[8] attempt to write a readonly database.", "[error] save_token, error=[-1]."}},
      {"trigger that quotes the bound token", "pragma query_only = 0",
       {"[error] sql step, error=[1] SQL logic error.", "[error] save_token, error=[-1]."}},
  };
  {
    SideDb side(db_file());
    side.exec("CREATE TRIGGER refuse BEFORE INSERT ON T_TOKEN BEGIN SELECT json_extract('{}', NEW.token); END;");
  }
  for (const Case& c : cases) {
    ASSERT_EQ(exec_sql(c.setup), RET_OK) << c.what;
    const testing::LogCapture log;
    EXPECT_EQ(save_token(), RET_ERROR) << c.what;
    EXPECT_EQ(log.lines(), c.lines) << c.what;
  }
}

TEST_F(TokenRowTest, ConcurrentSavesLeaveExactlyOneRow) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        // Number and name are set together under one lock, so they always belong to the same
        // thread. load_token writes sdk_ctx as well, so a thread may save another thread's values,
        // but still as a matching pair.
        set_token_fields({t, "dev" + std::to_string(t), "tok" + std::to_string(i), "m"});
        EXPECT_EQ(save_token(), RET_OK);
        EXPECT_EQ(load_token(), RET_OK);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  SideDb side(db_file());
  EXPECT_EQ(side.number("select count(*) from T_TOKEN"), 1);
  // The row is one consistent save, never a mix of two.
  set_token_fields({});
  ASSERT_EQ(load_token(), RET_OK);
  const TokenFields loaded = token_fields();
  // Any thread may have saved last, so only the pairing is checked: user 3 must come with "dev3".
  EXPECT_EQ(loaded.client_sign, "dev" + std::to_string(loaded.zvid));
}

TEST_F(TokenRowTest, ReopenLoadsTheSavedRow) {
  set_token_fields({11, "dev", "tok", "m"});
  ASSERT_EQ(save_token(), RET_OK);
  close_db();
  // Cleared after closing, so the values checked below can only come from the file.
  set_token_fields({});
  ASSERT_EQ(open_db(dir_.path().string()), RET_OK);
  // load_token is not called here: open_db itself fills the fields from the saved row.
  EXPECT_EQ(token_fields(), (TokenFields{11, "dev", "tok", "m"}));
}

}  // namespace
}  // namespace Tarvik
