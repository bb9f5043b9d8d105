// The catch-all of the exports: an export runs its whole body through run_export, so that
// an exception from the runtime (memory, a failing lock) never crosses into the host. It is
// also where an export's budget for waiting for another process's lock on the store opens.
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
// "<export_name>, exception!" at error level and returns RET_ERROR. Work done before the
// exception stays done. Over the whole of body(), the thread waits for another process's
// lock at most kLockWaitAllowance in total (within a budget already open on the thread, when
// called from a host callback of the pull).
template <class Body>
int32_t run_export(const char* export_name, Body&& body) noexcept {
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
