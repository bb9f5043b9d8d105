// The message pull: asks the server for the messages waiting for the device (user id 0) or
// the bound user, stores every one the store does not hold yet, a few hundred to a
// transaction, hands each to the host's MsgCallback once the store holds it, reports the
// ids as "obtain" events, registers again when the machine number changed, and applies the
// response's expiry and revocations.
//
// Thread safety: runs on the background task's thread. No library lock is held during the
// request, the JSON work or any host callback, so callbacks may call any export; while a
// chunk's transaction runs, the other threads' store operations wait for it.
#ifndef TARVIK_CLIENT_SYNC_PULL_H
#define TARVIK_CLIENT_SYNC_PULL_H

#include <cstdint>

namespace Tarvik {

// Up to three passes, each pulling the device-wide and then the bound user's messages; a
// further pass only while the server reports more waiting. After a stop request
// (stop_requested, client/core/task_state.h) no further pull begins, and a pull under way
// stores no further chunk of its answer. Returns the last pull's result.
// Waits for another process's lock on the store at most kLockWaitAllowance in total
// (client/core/lock_wait_budget.h), the waits of other threads meanwhile included.
int32_t pull_msgs();
// One pull for user id zvid (0: device-wide). RET_OK, RET_MORE_MSGS, RET_TOKEN_EXPIRED,
// RET_RESPONSE_ERROR, RET_RESPONSE_DATA_EMPTY, or RET_ERROR after an exception.
int32_t pull_msgs_impl(int32_t zvid);

}  // namespace Tarvik

#endif
