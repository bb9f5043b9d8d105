// Storing a batch of new messages in one transaction.
#include "client/store/insert_batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/lock_wait_budget.h"

#include "client/store/database.h"
#include "client/store/insert.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"

namespace Tarvik {
namespace {

using testing::SideDb;
using testing::StoreTest;

// Adds a maker of messages and two views of the store file: its rows through SQL, and the raw
// counter of its header.
class InsertBatchTest : public StoreTest {
 protected:
  // The default user "5" is the one the tests pass to insert_new_msgs. Values are texts even for
  // integer columns.
  static BatchedMessage message(const std::string& nid, const std::string& zvid = "5") {
    BatchedMessage m;
    m.record = {{"nid", nid}, {"zvid", zvid}, {"create_time", "1"}, {"box", "1"}};
    return m;
  }
  // "nid/zvid" of every stored row, in row order.
  std::string rows() {
    SideDb side(db_file());
    // group_concat over no rows gives NULL, which ifnull turns into the empty text, so an empty
    // store compares equal to "".
    return side.text("select ifnull(group_concat(nid || '/' || zvid, ' '), '') from (select * from T_NOTIFICATION order by id)");
  }
  // The file change counter in the database header: one more for every transaction that
  // wrote the file.
  uint32_t change_counter() {
    std::ifstream in(db_file(), std::ios::binary);
    unsigned char header[28] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // The counter is stored big-endian in bytes 24 to 27: 0, 0, 1, 2 gives 258. Each byte is
    // widened to unsigned before its shift, since a byte of 128 or more shifted by 24 would not
    // fit a signed int.
    return (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) | (uint32_t{header[26]} << 8) | header[27];
  }
};

TEST_F(InsertBatchTest, ABatchIsOneTransaction) {
  std::vector<BatchedMessage> batch;
  for (int i = 0; i < 50; ++i) batch.push_back(message("m" + std::to_string(i)));
  const uint32_t before = change_counter();
  EXPECT_EQ(insert_new_msgs(batch, "5"), RET_OK);
  // Fifty inserts, each in its own transaction, would raise it by 50.
  EXPECT_EQ(change_counter(), before + 1);
  SideDb side(db_file());
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 50);
}

TEST_F(InsertBatchTest, EachMessageKeepsItsOwnOutcomeAndTheRestIsStored) {
  ASSERT_EQ(insert_msg({{"nid", "old"}, {"zvid", "5"}}), RET_OK);
  ASSERT_EQ(insert_msg({{"nid", "other-user"}, {"zvid", "6"}}), RET_OK);
  std::vector<BatchedMessage> batch = {message("a"), message("old"), message("b"), message("a"),
                                       message("other-user")};
  // Refuses batch[2] alone; the call as a whole still returns RET_OK.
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
  // Only "a" and the second "other-user" are new. "b" is missing because it was refused, and "old"
  // and "a" appear once each.
  EXPECT_EQ(rows(), "old/5 other-user/6 a/5 other-user/5");
}

TEST_F(InsertBatchTest, WithNoStoreOpenNothingIsTried) {
  close_db();
  std::vector<BatchedMessage> batch = {message("a")};
  EXPECT_EQ(insert_new_msgs(batch, "5"), RET_SQL_PREPARE_FAILED);
  // Lets a caller tell a message that was never attempted from one that was refused.
  EXPECT_FALSE(batch[0].tried);
}

TEST_F(InsertBatchTest, ABatchThatCannotBeginStoresNothing) {
  // Another connection holds the write lock, and the thread's lock-wait budget is spent.
  SideDb side(db_file());
  side.exec("begin immediate");
  std::vector<BatchedMessage> batch = {message("a"), message("b")};
  {
    // With no time to wait, the batch fails at once on the held lock. The block limits the budget
    // to this one call.
    const LockWaitBudget budget(std::chrono::milliseconds(0));
    EXPECT_EQ(insert_new_msgs(batch, "5"), RET_ERROR);
  }
  // Ends the lock before the rows are read. The other connection wrote nothing, so any row found
  // would come from the batch.
  side.exec("rollback");
  EXPECT_FALSE(batch[0].tried);
  EXPECT_EQ(rows(), "");
}

}  // namespace
}  // namespace Tarvik
