// The exports that bind the signed-in user to the library and release it. No log line here
// holds the bearer token.
//
// The bound user changes in sdk_ctx only once the server has taken the change, and the
// token row is written right after, in the same registration turn: a refused bind leaves the
// user bound before in memory and in the store, and an answer of RET_OK means the store holds
// the new user, so that a host that ends without a release comes back with it.
#include <mutex>
#include <string>

#include "client/core/export_guard.h"
#include "client/core/host_callbacks.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/net/transport.h"
#include "client/store/token_row.h"
#include "client/sync/back_task.h"
#include "client/sync/registration.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

namespace {

// What a bind did: its result, and whether the server took the user, which is then the
// bound one (also when the row could not be saved).
struct BindOutcome {
  int32_t result = RET_OK;
  bool registered = false;
};

// Registers user and saves it. REQUIRES: the caller's RegistrationTurn.
BindOutcome register_and_save(const BoundUser& user) {
  if (user.token.empty()) {
    // Kept, so that pulls stop sending the previous token; there is nothing to register.
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.zvid = user.zvid;
    sdk_ctx.token.clear();
    return {RET_ERROR, false};
  }
  const int32_t registered = bind_svr_token(user);
  if (registered != RET_OK) {
    log_error("bind_svr_token, error=[%d].", registered);
    return {registered, false};  // refused: the user bound before is still bound
  }
  if (save_token() != RET_OK) {
    // The server and this run know the new user; the store still holds the earlier one
    // until a later save succeeds (at the latest the release's).
    log_error("bindToken, the bound user was not saved!");
    return {RET_ERROR, true};
  }
  return {RET_OK, true};
}

}  // namespace

extern "C" {

TARVIK_API int32_t bindToken(int32_t zvId, const char* userToken) {
  if (userToken == nullptr) return RET_ERROR;
  return run_export("bindToken", [&]() -> int32_t {
    log_info("bindToken, zvId=[%d]", zvId);
    if (!require_inited()) return RET_NEED_INIT;
    // The bind would start the task that the unload has just stopped.
    if (is_library_unloading()) {
      log_error("bindToken, the library is unloading!");
      return RET_ERROR;
    }
    // The token goes into a header line, where a CR or LF would start a line of its own.
    if (!is_sendable_header_line(userToken)) {
      log_error("bindToken, token invalid!");
      return RET_ERROR;
    }

    const BoundUser user{zvId, userToken};
    bool user_changed = false;
    BindOutcome outcome;
    {
      const RegistrationTurn turn;
      {
        std::lock_guard<std::mutex> lock(config_mutex);
        user_changed = zvId != sdk_ctx.zvid || user.token != sdk_ctx.token;
      }
      outcome = register_and_save(user);
    }
    // Outside the turn: a message being handed over may itself be waiting for it.
    wait_for_handovers_of_earlier_users();
    if (!outcome.registered) return outcome.result;

    if (!is_time_task_running()) {
      startTimeTask(300, false);
    } else if (user_changed && zvId > 0) {
      std::lock_guard<std::mutex> lock(time_task_mutex);
      pull_now = true;
    }
    return outcome.result;
  });
}

TARVIK_API int32_t unbindToken(void) {
  return run_export("unbindToken", []() -> int32_t {
    log_info("unbindToken");
    if (!require_inited()) return RET_NEED_INIT;
    int32_t result = RET_OK;
    {
      const RegistrationTurn turn;  // as in bindToken
      if (SdkContext::get_zvid() == 0) {
        log_error("unbindToken, invalid zvid!");
        return RET_PARAM_INVALID;
      }
      result = unbind_svr_token();
      if (result != RET_OK) return result;
      if (save_token() != RET_OK) {
        // Forgotten in memory all the same, so that no pull of this run uses the token; the
        // store keeps the user until a later save succeeds.
        log_error("unbindToken, the unbound user was not saved!");
        result = RET_ERROR;
      }
    }
    wait_for_handovers_of_earlier_users();
    return result;
  });
}

}  // extern "C"
