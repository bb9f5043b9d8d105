// The threads' budgets for waiting for another process's lock.
#include "client/core/lock_wait_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/core/export_guard.h"

namespace Tarvik {
namespace {

using namespace std::chrono_literals;

TEST(LockWaitBudgetTest, IsSpentOnceTheTotalHasGrownByTheAllowanceSinceItOpened) {
  add_lock_wait(1500ms);  // waiting before the budget opened does not count
  const LockWaitTime opened_at = total_lock_wait();
  const LockWaitBudget budget(300ms);
  EXPECT_EQ(LockWaitBudget::limit(), opened_at + 300ms);
  add_lock_wait(299ms);
  EXPECT_LT(total_lock_wait(), LockWaitBudget::limit());
  add_lock_wait(1ms);
  EXPECT_GE(total_lock_wait(), LockWaitBudget::limit());
}

TEST(LockWaitBudgetTest, NestedScopesKeepTheOutermostBudget) {
  EXPECT_FALSE(LockWaitBudget::is_open());
  {
    const LockWaitBudget outer(200ms);
    const LockWaitTime limit = LockWaitBudget::limit();
    add_lock_wait(150ms);
    {
      const LockWaitBudget inner(10s);
      EXPECT_EQ(LockWaitBudget::limit(), limit);
    }
    ASSERT_TRUE(LockWaitBudget::is_open());
    EXPECT_EQ(LockWaitBudget::limit(), limit);
  }
  EXPECT_FALSE(LockWaitBudget::is_open());
  const LockWaitBudget next;  // a new scope starts from the total as it is now
  EXPECT_EQ(LockWaitBudget::limit(), total_lock_wait() + kLockWaitAllowance);
}

TEST(LockWaitBudgetTest, BudgetBelongsToTheThreadThatOpenedIt) {
  const LockWaitBudget budget;
  bool open_elsewhere = true;
  std::thread([&] { open_elsewhere = LockWaitBudget::is_open(); }).join();
  EXPECT_FALSE(open_elsewhere);
  EXPECT_TRUE(LockWaitBudget::is_open());
}

TEST(LockWaitBudgetTest, ExportRunsItsWholeBodyWithinOneBudget) {
  LockWaitTime limit_inside{0};
  const int32_t result = run_export("x", [&]() -> int32_t {
    limit_inside = LockWaitBudget::limit();
    return RET_OK;
  });
  EXPECT_EQ(result, RET_OK);
  EXPECT_EQ(limit_inside, total_lock_wait() + kLockWaitAllowance);
  EXPECT_FALSE(LockWaitBudget::is_open());

  // Called inside an open budget (an export from a host callback of the pull), it keeps that.
  const LockWaitBudget pull(1s);
  run_export("x", [&]() -> int32_t {
    limit_inside = LockWaitBudget::limit();
    return RET_OK;
  });
  EXPECT_EQ(limit_inside, LockWaitBudget::limit());
}

}  // namespace
}  // namespace Tarvik
