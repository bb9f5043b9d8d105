// The process-wide total of lock waiting and the threads' budgets (see lock_wait_budget.h).
#include "client/core/lock_wait_budget.h"

#include <atomic>
#include <cassert>
#include <cstdint>

namespace Tarvik {

namespace {

// In nanoseconds. Constant-initialised: no order of construction to mind.
std::atomic<int64_t> total_wait_ns{0};

// The calling thread's scopes: how deeply they are nested, and the limit of the outermost.
struct ThreadBudget {
  int depth = 0;
  LockWaitTime limit{0};
};
thread_local ThreadBudget thread_budget;

}  // namespace

LockWaitTime total_lock_wait() noexcept { return LockWaitTime(total_wait_ns.load()); }

void add_lock_wait(LockWaitTime waited) noexcept {
  assert(waited.count() >= 0);
  total_wait_ns.fetch_add(waited.count());
}

LockWaitBudget::LockWaitBudget(std::chrono::milliseconds allowance) noexcept {
  if (thread_budget.depth++ == 0) thread_budget.limit = total_lock_wait() + allowance;
}

LockWaitBudget::~LockWaitBudget() { --thread_budget.depth; }

bool LockWaitBudget::is_open() noexcept { return thread_budget.depth > 0; }

LockWaitTime LockWaitBudget::limit() noexcept {
  assert(is_open());
  return thread_budget.limit;
}

}  // namespace Tarvik
