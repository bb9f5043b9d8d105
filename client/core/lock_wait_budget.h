// How long the library may wait for another process's lock on its store (another program on
// the same file, a backup tool). The waiting is counted for the whole process:
// total_lock_wait() is the time that the library's threads have waited for such a lock so
// far; the store's busy handler adds to it. A LockWaitBudget is one thread's allowance of that
// waiting: an export opens one for its whole run and the background task one for each pull,
// and it is spent once the total has grown by the allowance since it was opened.
//
// Every thread's waiting counts against every open budget, its own included. The store's one
// connection is shared: while one thread's statement waits for the lock, the statements of
// the others wait behind it, and an export that waits for the task's pull (releaseSDK) waits
// for the pull's waiting too. Time spent on anything else (a request, a host callback) does
// not count, so a short lock met late in a long pull is still waited out.
//
// Thread safety: total_lock_wait and add_lock_wait may be called from any thread at any time.
// A budget belongs to the thread that opened it and is read only there.
#ifndef TARVIK_CLIENT_CORE_LOCK_WAIT_BUDGET_H
#define TARVIK_CLIENT_CORE_LOCK_WAIT_BUDGET_H

#include <chrono>

namespace Tarvik {

using LockWaitTime = std::chrono::nanoseconds;

// The allowance of an export and of a pull.
constexpr std::chrono::milliseconds kLockWaitAllowance{4000};

// The time the library's threads have waited for another process's lock so far.
LockWaitTime total_lock_wait() noexcept;
// Adds waited to that total. REQUIRES: waited >= 0.
void add_lock_wait(LockWaitTime waited) noexcept;

// A thread's budget for waiting for another process's lock, open for the life of this scope.
// Scopes nested on one thread (a store operation inside an export, an export called from a
// host callback of the pull) keep the outermost budget: the inner allowance is not used.
class LockWaitBudget {
 public:
  explicit LockWaitBudget(std::chrono::milliseconds allowance = kLockWaitAllowance) noexcept;
  ~LockWaitBudget();
  LockWaitBudget(const LockWaitBudget&) = delete;
  LockWaitBudget& operator=(const LockWaitBudget&) = delete;

  // True while a budget is open on the calling thread.
  static bool is_open() noexcept;
  // The total_lock_wait() at which the calling thread's budget is spent; from then on the
  // thread does not wait for the lock again until its outermost scope ends.
  // REQUIRES: is_open().
  static LockWaitTime limit() noexcept;
};

}  // namespace Tarvik

#endif
