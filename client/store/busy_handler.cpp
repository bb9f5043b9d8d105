// The store's busy handler and the waiters it answers to (see busy_handler.h).
#include "client/store/busy_handler.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "client/platform/sleep.h"

namespace Tarvik {

namespace {

using Clock = std::chrono::steady_clock;

// Short steps, so that a lock that goes is taken soon after, and a waiter that comes with an
// earlier limit is heard of soon; then steps of the last length.
constexpr int32_t kStepsMs[] = {1, 2, 5, 10, 15, 20, 25};

// The waiters on record, linked through the objects themselves, so that recording one needs
// no allocation. Constant-initialised.
std::mutex waiters_mutex;
ConnectionWaiter* first_waiter = nullptr;

// The calling thread's wait in progress: when the handler last let SQLite try again (the time
// since then went on waiting: the sleep and the try), and the limit of a wait made outside any
// budget.
struct ThreadWait {
  Clock::time_point last_call;
  LockWaitTime unbudgeted_limit{0};
};
thread_local ThreadWait thread_wait;

// SQLite passes how often it has called the handler before for the same lock. Answering 0
// makes the statement fail with SQLITE_BUSY; anything else makes SQLite try again.
int on_busy(void*, int earlier_calls) noexcept {
  try {
    const Clock::time_point now = Clock::now();
    ThreadWait& wait = thread_wait;
    const bool budgeted = LockWaitBudget::is_open();
    if (earlier_calls > 0) {
      add_lock_wait(std::chrono::duration_cast<LockWaitTime>(now - wait.last_call));
    } else if (!budgeted) {
      // Only the store's own set-up runs outside a budget: it gets one for this wait.
      wait.unbudgeted_limit = total_lock_wait() + kLockWaitAllowance;
    }
    const LockWaitTime own = budgeted ? LockWaitBudget::limit() : wait.unbudgeted_limit;
    const LockWaitTime left = std::min(own, ConnectionWaiter::earliest_limit()) - total_lock_wait();
    if (left <= LockWaitTime::zero()) return 0;
    const size_t step = std::min(static_cast<size_t>(std::max(earlier_calls, 0)), std::size(kStepsMs) - 1);
    const int64_t left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    wait.last_call = now;
    platform::sleep_milliseconds(static_cast<int32_t>(std::min<int64_t>(kStepsMs[step], left_ms)));
    return 1;
  } catch (...) {
    return 0;  // a lock that failed; no exception may pass through SQLite
  }
}

}  // namespace

ConnectionWaiter::ConnectionWaiter() : limit_(LockWaitBudget::limit()) {
  std::lock_guard<std::mutex> lock(waiters_mutex);
  next_ = first_waiter;
  if (next_ != nullptr) next_->previous_ = this;
  first_waiter = this;
}

ConnectionWaiter::~ConnectionWaiter() {
  std::lock_guard<std::mutex> lock(waiters_mutex);
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else {
    first_waiter = next_;
  }
  if (next_ != nullptr) next_->previous_ = previous_;
}

LockWaitTime ConnectionWaiter::earliest_limit() {
  std::lock_guard<std::mutex> lock(waiters_mutex);
  LockWaitTime earliest = LockWaitTime::max();
  for (const ConnectionWaiter* waiter = first_waiter; waiter != nullptr; waiter = waiter->next_) {
    earliest = std::min(earliest, waiter->limit_);
  }
  return earliest;
}

void install_busy_handler(sqlite3* db) { sqlite3_busy_handler(db, on_busy, nullptr); }

}  // namespace Tarvik
