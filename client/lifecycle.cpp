// The lifecycle exports: initSDK opens the store and keeps the host's settings, releaseSDK
// stops the background task and closes the store, exitSDK stops all server traffic, and the
// three setters set the delegates and the ignore flag.
#include <mutex>

#include "client/core/export_guard.h"
#include "client/core/host_callbacks.h"
#include "client/core/lifecycle_gate.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/core/version.h"
#include "client/net/transport.h"
#include "client/store/database.h"
#include "client/store/token_row.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

namespace {

// Columns that older databases lack, added once the store is open and the token row saved.
void add_missing_columns() {
  if (!column_exists("T_NOTIFICATION", "ad_position_str")) {
    add_column("T_NOTIFICATION", "ad_position_str", "TEXT");
  }
  if (!column_exists("T_NOTIFICATION", "pid")) add_column("T_NOTIFICATION", "pid", "INTEGER");
}

}  // namespace

extern "C" {

TARVIK_API int32_t initSDK(const char* brand, int32_t pid, const char* ClientSign, const char* lang,
                           const char* prodVer, const char* dir, MsgCallback on_msg,
                           void* callback_context, int32_t m_pid,
                           TokenExpiredCallback on_token_expired) {
  return run_export("initSDK", [&]() -> int32_t {
    log_info("tarvik sdk version=[%s]", get_sdk_version().c_str());
    // lang and prodVer go into header lines, where a CR or LF would start a line of its own.
    if (brand == nullptr || ClientSign == nullptr || lang == nullptr || prodVer == nullptr ||
        dir == nullptr || !is_sendable_header_line(lang) || !is_sendable_header_line(prodVer)) {
      log_error("initSDK, param invalid!");
      return RET_PARAM_INVALID;
    }
    log_info("initSDK, brand=[%s], pid=[%d], ClientSign=[%s], lang=[%s], prodVer=[%s], dir=[%s], m_pid=[%d].",
             brand, pid, ClientSign, lang, prodVer, dir, m_pid);
    // An unload has stopped the task for good; an init from a callback must not undo that.
    if (is_library_unloading()) {
      log_error("initSDK, the library is unloading!");
      return RET_ERROR;
    }
    // Waits for a release under way, which it must not undo.
    const LifecycleTurn turn(LifecycleExport::init);
    if (!turn.granted()) {
      log_error("initSDK, release under way!");
      return RET_ERROR;
    }

    const int32_t opened = open_db(dir);
    if (opened != RET_OK) {
      log_error("initSDK, error=[%d].", opened);
      return opened;
    }
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      sdk_ctx.brand = brand;
      sdk_ctx.pid = pid;
      sdk_ctx.m_pid = m_pid;
      sdk_ctx.client_sign = ClientSign;
      sdk_ctx.lang = lang;
      sdk_ctx.on_msg = on_msg;
      sdk_ctx.on_token_expired = on_token_expired;
      sdk_ctx.product_version = prodVer;
      sdk_ctx.callback_context = callback_context;
      sdk_ctx.inited = true;
      sdk_ctx.exiting = false;
    }
    allow_task_starts(true);
    // Rewrites the row just loaded, in one transaction: a failure leaves that same row.
    save_token();
    add_missing_columns();
    log_info("initSDK, success!");
    return RET_OK;
  });
}

TARVIK_API int32_t releaseSDK(void) {
  return run_export("releaseSDK", []() -> int32_t {
    // Waits for an init under way, so that the release sees what it set up.
    const LifecycleTurn turn(LifecycleExport::release);
    if (!turn.granted()) {
      log_error("releaseSDK, init under way!");
      return RET_ERROR;
    }
    if (!require_inited()) return RET_NEED_INIT;
    // From here on no task may start, or the wait below could wait for a task that a start
    // or a bind on another thread began meanwhile, and that nobody stops.
    allow_task_starts(false);
    log_info("stopTimeTask");
    request_task_stop();
    wait_task_end();
    bool saved = true;
    if (db_is_open()) {
      saved = save_token() == RET_OK;
      close_db();
    }
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      sdk_ctx.inited = false;
    }
    if (!saved) {
      // Released all the same: the store keeps the user it held before.
      log_error("releaseSDK, released, but the bound user was not saved!");
      return RET_ERROR;
    }
    log_info("releaseSDK, success!");
    return RET_OK;
  });
}

TARVIK_API void exitSDK(void) {
  log_info("exitSDK.");
  std::lock_guard<std::mutex> lock(config_mutex);
  sdk_ctx.exiting = true;
}

TARVIK_API int32_t setLoggerDelegate(LoggerDelegate delegate) {
  if (logging_inside_delegate()) {
    logger_delegate = delegate;  // called from the delegate: this thread holds logger_mutex
  } else {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = delegate;
  }
  log_info("setLoggerDelegate");
  return RET_OK;
}

TARVIK_API int32_t setVireonDelegate(VireonDelegate delegate) {
  return run_export("setVireonDelegate", [&]() -> int32_t {
    log_info("setVireonDelegate");
    // Returns once the delegate it replaced is no longer running on another thread, so the
    // host may free what that delegate uses.
    replace_vireon_delegate(delegate);
    return RET_OK;
  });
}

TARVIK_API void setKTQIgnoreMsg(bool bIgnoreMsg) {
  log_info("setKTQIgnoreMsg, bIgnoreMsg=[%d].", bIgnoreMsg ? 1 : 0);
  std::lock_guard<std::mutex> lock(config_mutex);
  sdk_ctx.ignore_msg = bIgnoreMsg;
}

}  // extern "C"
