// The end-to-end helpers that settle the background task before a test touches the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"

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

}  // namespace
}  // namespace tarvik_test
