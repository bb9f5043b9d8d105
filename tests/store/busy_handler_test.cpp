// Waiting for another connection's lock on the store file: a short lock is waited out, a
// long one is given up within the budget, a spent budget does not wait again, and a thread
// held up behind another thread's wait gets the connection within its own budget.
#include "client/store/busy_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "client/core/lock_wait_budget.h"
#include "client/store/database.h"
#include "client/store/insert.h"
#include "client/store/messages.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"

namespace Tarvik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::SideDb;
using testing::StoreTest;

// Generous: the suite runs loaded, under sanitizers and under Wine.
constexpr auto kMargin = 2s;

int32_t insert_one(const char* nid) {
  return exec_sql("insert into T_NOTIFICATION (nid, zvid) values (?, 0)", {SqlValue::text(nid)});
}

int32_t count_all() {
  int32_t count = 0;
  return count_msgs({}, count);
}

// Waits until some thread has waited for the lock for a moment, that is, is in the handler.
bool wait_until_someone_waits(LockWaitTime before) {
  const auto end = Clock::now() + 20s;
  while (total_lock_wait() == before) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class BusyHandlerTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    side_ = std::make_unique<SideDb>(db_file());
  }
  void TearDown() override {
    side_.reset();
    StoreTest::TearDown();
  }
  void lock() { side_->exec("BEGIN EXCLUSIVE"); }
  void unlock() { side_->exec("COMMIT"); }
  int64_t stored() { return side_->number("select count(*) from T_NOTIFICATION"); }

  std::unique_ptr<SideDb> side_;
};

TEST_F(BusyHandlerTest, ShortLockIsWaitedOutAndTheWriteStored) {
  lock();
  const LockWaitTime before = total_lock_wait();
  std::thread releaser([&] {
    if (wait_until_someone_waits(before)) std::this_thread::sleep_for(300ms);
    unlock();
  });
  EXPECT_EQ(insert_one("short"), RET_OK);
  releaser.join();
  EXPECT_GE(total_lock_wait() - before, 250ms);  // it waited while the lock lasted
  EXPECT_EQ(stored(), 1);
}

TEST_F(BusyHandlerTest, LongLockIsGivenUpWithinTheBudgetWhichThenDoesNotWaitAgain) {
  lock();
  {
    const LockWaitBudget budget(300ms);
    const auto start = Clock::now();
    EXPECT_EQ(insert_one("long"), RET_ERROR);
    EXPECT_LT(Clock::now() - start, 300ms + kMargin);
    EXPECT_GE(total_lock_wait(), LockWaitBudget::limit());

    // Spent: the next statements of the same scope fail without waiting.
    const LockWaitTime spent = total_lock_wait();
    EXPECT_EQ(count_all(), RET_ERROR);
    EXPECT_EQ(insert_one("again"), RET_ERROR);
    EXPECT_EQ(total_lock_wait(), spent);
  }
  {
    // A new scope has a budget of its own.
    const LockWaitBudget budget(100ms);
    const LockWaitTime before = total_lock_wait();
    EXPECT_EQ(count_all(), RET_ERROR);
    EXPECT_GE(total_lock_wait() - before, 100ms);
  }
  unlock();
  EXPECT_EQ(stored(), 0);
}

// What the first thread does on the locked store, and what a second thread does meanwhile.
struct HeldUpCase {
  const char* name;
  std::function<int32_t()> first;
  std::function<void()> latecomer;
};

void PrintTo(const HeldUpCase& c, std::ostream* out) { *out << c.name; }

int32_t replace_one() { return replace_msg("replaced", "0", {{"nid", "replaced"}, {"zvid", "0"}}); }

class HeldUpTest : public BusyHandlerTest, public ::testing::WithParamInterface<HeldUpCase> {};

TEST_P(HeldUpTest, LatecomerGetsTheConnectionWithinItsOwnBudget) {
  lock();
  const LockWaitTime before = total_lock_wait();
  int32_t first_result = RET_OK;
  auto first_end = Clock::now();
  std::thread first([&] {
    const LockWaitBudget budget(20s);
    first_result = GetParam().first();
    first_end = Clock::now();
  });
  if (!wait_until_someone_waits(before)) {
    unlock();
    first.join();
    FAIL() << "the first thread never waited for the lock";
  }

  const auto start = Clock::now();
  {
    const LockWaitBudget budget(300ms);
    GetParam().latecomer();
  }
  const auto took = Clock::now() - start;
  first.join();
  unlock();
  EXPECT_LT(took, 300ms + kMargin);
  // The first thread gave up its wait for the latecomer's sake, long before its own budget.
  EXPECT_EQ(first_result, RET_ERROR);
  EXPECT_LT(first_end - start, 300ms + kMargin);
  EXPECT_EQ(stored(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, HeldUpTest,
    ::testing::Values(
        // Behind a statement that waits, on the connection's own mutex.
        HeldUpCase{"CountBehindAnInsert", [] { return insert_one("first"); },
                   [] { EXPECT_EQ(count_all(), RET_ERROR); }},
        // Behind a transaction that waits, on connection_mutex.
        HeldUpCase{"CountBehindATransaction", replace_one, [] { EXPECT_EQ(count_all(), RET_ERROR); }},
        HeldUpCase{"TransactionBehindAnInsert", [] { return insert_one("first"); },
                   [] { EXPECT_EQ(replace_one(), RET_ERROR); }},
        HeldUpCase{"CloseBehindAnInsert", [] { return insert_one("first"); }, [] { close_db(); }}),
    [](const ::testing::TestParamInfo<HeldUpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tarvik
