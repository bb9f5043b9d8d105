// The catch-all of the exports: an export runs its whole body through run_export, so that
// an exception from the runtime (memory, a failing lock) never crosses into the host. It is
// also where an export's budget for waiting for another process's lock on the store opens,
// and where an export called from the LoggerDelegate is refused.
//
// Why refused: the delegate runs under logger_mutex, and any thread of the library may be
// waiting for that lock while it holds one of its own (the store's connection, a transaction,
// a lifecycle or registration turn). An export that the delegate calls could wait for such a
// lock, on its own thread or another, and the two would wait for each other for good.
//
// Thread safety: any thread; each call is on its own.
#ifndef TARVIK_CLIENT_CORE_EXPORT_GUARD_H
#define TARVIK_CLIENT_CORE_EXPORT_GUARD_H

#include <cstdint>

#include "client/core/lock_wait_budget.h"
#include "client/core/logger.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

// Runs body() and returns its result; when an exception escapes it, logs
// "<export_name>, exception!" at error level and returns RET_ERROR. Called from inside the
// LoggerDelegate, returns RET_ERROR at once without running body(). Work done before the
// exception stays done. Over the whole of body(), the thread waits for another process's
// lock at most kLockWaitAllowance in total (within a budget already open on the thread, when
// called from a host callback of the pull).
template <class Body>
int32_t run_export(const char* export_name, Body&& body) noexcept {
  // Nothing can be logged here: the line would be dropped anyway.
  if (logging_inside_delegate()) return RET_ERROR;
  try {
    const LockWaitBudget budget;
    return body();
  } catch (...) {
    try {
      log_error("%s, exception!", export_name);
    } catch (...) {
      // Logging itself failed (memory): the result code still reaches the host.
    }
    return RET_ERROR;
  }
}

}  // namespace Tarvik

#endif
