// The exports that bind the signed-in user to the library and release it. No log line here
// holds the bearer token.
#include <mutex>
#include <string>

#include "client/core/export_guard.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/net/transport.h"
#include "client/store/token_row.h"
#include "client/sync/back_task.h"
#include "client/sync/registration.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

extern "C" {

TARVIK_API int32_t bindToken(int32_t zvId, const char* userToken) {
  if (userToken == nullptr) return RET_ERROR;
  return run_export("bindToken", [&]() -> int32_t {
    log_info("bindToken, zvId=[%d]", zvId);
    if (!require_inited()) return RET_NEED_INIT;
    // The token goes into a header line, where a CR or LF would start a line of its own.
    if (!is_sendable_header_line(userToken)) {
      log_error("bindToken, token invalid!");
      return RET_ERROR;
    }

    bool user_changed = false;
    {
      // From the change of the user to the saved row, so that the server hears the binds
      // and unbinds in the order in which the user changed.
      const RegistrationTurn turn;
      bool token_empty = false;
      {
        std::lock_guard<std::mutex> lock(config_mutex);
        const std::string token = userToken;
        user_changed = zvId != sdk_ctx.zvid || token != sdk_ctx.token;
        sdk_ctx.zvid = zvId;
        sdk_ctx.token = token;
        token_empty = token.empty();
      }
      if (token_empty) return RET_ERROR;

      const int32_t bound = bind_svr_token();
      if (bound != RET_OK) {
        log_error("bind_svr_token, error=[%d].", bound);
        load_token();  // the saved user stays bound, in memory as in the store
        return bound;
      }
      save_token();
    }

    if (!is_time_task_running()) {
      startTimeTask(300, false);
    } else if (user_changed && zvId > 0) {
      std::lock_guard<std::mutex> lock(time_task_mutex);
      pull_now = true;
    }
    return RET_OK;
  });
}

TARVIK_API int32_t unbindToken(void) {
  return run_export("unbindToken", []() -> int32_t {
    log_info("unbindToken");
    if (!require_inited()) return RET_NEED_INIT;
    const RegistrationTurn turn;  // as in bindToken
    if (SdkContext::get_zvid() == 0) {
      log_error("unbindToken, invalid zvid!");
      return RET_PARAM_INVALID;
    }
    const int32_t unbound = unbind_svr_token();
    if (unbound != RET_OK) return unbound;
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      sdk_ctx.zvid = 0;
      sdk_ctx.token.clear();
    }
    save_token();
    return RET_OK;
  });
}

}  // extern "C"
