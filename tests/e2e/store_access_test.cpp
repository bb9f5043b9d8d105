// The end-to-end helpers that write rows into the store and that settle the background task
// before a test touches the store.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"
#include "tests/support/open_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_db.h"

namespace tarvik_test {
namespace {

using StoreAccessTest = ClientTest;

// Only the second pull (the user's) revokes: what a settle must wait for comes last.
TEST_F(StoreAccessTest, SettleReturnsAfterTheLastPullsRevocationAndItsEmptyText) {
  ASSERT_EQ(init(), RET_OK);
  put_rows(data.file("tarvik.db"), {device_row("424242")});
  primary->script("/v2/qrn/messages", no_messages_answer());
  primary->store().set_revoke_msg_ids({"424242"});
  ASSERT_TRUE(bind_and_settle(lib, 7));
  EXPECT_TRUE(stored_rows().empty());
  EXPECT_EQ(messages().all(), std::vector<std::string>{""});
}

// A write helper that cannot do its work fails the test at once and leaves no connection
// open behind it: not to the file, and not the handle SQLite hands out on a failed open (the
// sanitizer build reports that one as a leak).
TEST(StoreWriteHelperTest, FailureEndsTheTestAndClosesTheConnection) {
  TempDir dir;
  const std::string db_file = dir.file("tarvik.db");
  {
    TestDb db(db_file, TestDb::Mode::kCreate);
    ASSERT_EQ(db.exec("create table T_OTHER (x)"), SQLITE_OK) << db.error();
  }
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"rows into a file without the message table", [&] { put_rows(db_file, {device_row("1")}); }},
      {"rows into a missing file", [&] { put_rows(dir.file("missing.db"), {device_row("1")}); }},
      {"sql on a missing file", [&] { exec_on_store(dir.file("missing.db"), "select 1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::TestPartResultArray failures;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      c.call();
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
    EXPECT_EQ(open_handle_count(db_file), 0);
  }
}

}  // namespace
}  // namespace tarvik_test
