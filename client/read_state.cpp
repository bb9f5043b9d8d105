// The host's changes to stored messages: marking one or all messages read, with the "show"
// and "click_all_read" events that tell the host which unread messages were opened, and
// deleting one or all messages. Each export returns the result of the one statement that
// makes its change.
//
// With no user bound, the by-id exports reach the rows of that id for every user id, while
// the "all" exports reach only the device-wide rows.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "client/core/event_batch.h"
#include "client/core/export_guard.h"
#include "client/core/host_callbacks.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/store/database.h"
#include "client/store/messages.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

namespace {

// The rows of one message id, within the bound user's scope when a user is bound.
MsgFilter rows_of_id(const std::string& nid, int32_t zvid, const char* extra_term) {
  MsgFilter filter{std::string("nid = ?") + extra_term, {SqlValue::text(nid)}};
  if (zvid != 0) {
    filter.condition += " and (zvid = 0 or zvid = ?)";
    filter.values.push_back(SqlValue::integer(zvid));
  }
  return filter;
}

}  // namespace

extern "C" {

// Marks one message read, after one "show" event per unread stored row of it.
TARVIK_API int32_t clearNotificationUnreadStateById(const char* nid) {
  return run_export("clearNotificationUnreadStateById", [&]() -> int32_t {
    if (nid == nullptr) {
      log_error("clearNotificationUnreadStateById, nid is null.");
      return RET_ERROR;
    }
    log_info("clearNotificationUnreadStateById, nid=[%s]", nid);
    if (!require_inited()) return RET_NEED_INIT;
    int32_t zvid = 0;
    VireonDelegate delegate = nullptr;
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      zvid = sdk_ctx.zvid;
      delegate = sdk_ctx.vireon_delegate;
    }
    if (delegate != nullptr) {
      // A failed count only costs the events; the rows are still marked.
      int32_t unread = 0;
      if (count_msgs(rows_of_id(nid, zvid, " and is_read = 0"), unread) != RET_OK) unread = 0;
      for (int32_t i = 0; i < unread; ++i) report_event("show", nid);
    }
    const MsgFilter rows = rows_of_id(nid, zvid, "");
    return exec_sql("update T_NOTIFICATION set is_read = 1 where " + rows.condition, rows.values);
  });
}

// Marks every message of the device and the bound user read, after reporting the unread ones.
TARVIK_API int32_t clearAllNotificationUnreadState(void) {
  return run_export("clearAllNotificationUnreadState", []() -> int32_t {
    log_info("clearAllNotificationUnreadState");
    if (!require_inited()) return RET_NEED_INIT;
    const VireonDelegate delegate = SdkContext::get_vireon_delegate();
    if (delegate != nullptr) {
      std::list<std::string> nids;
      const int32_t queried = query_unread_nids(nids);
      // Nothing is marked that could not be reported.
      if (queried != RET_OK) return queried;
      EventIdBatch batch(delegate, "click_all_read", "clearAllNotificationUnreadState, vx event max.",
                         "clearAllNotificationUnreadState, vx event.");
      for (const std::string& id : nids) batch.add(id);
      batch.flush();
    }
    const int32_t zvid = SdkContext::get_zvid();
    return exec_sql("update T_NOTIFICATION set is_read = 1 where zvid = 0 or zvid = ?", {SqlValue::integer(zvid)});
  });
}

// Deletes one message: for the device and the bound user, or for every user when none is bound.
TARVIK_API int32_t deleteNotificationById(const char* nid) {
  return run_export("deleteNotificationById", [&]() -> int32_t {
    if (nid == nullptr) {
      log_error("deleteNotificationById nid is null.");
      return RET_ERROR;
    }
    log_info("deleteNotificationById, nid=[%s]", nid);
    if (!require_inited()) return RET_NEED_INIT;
    return delete_msg(nid, std::to_string(SdkContext::get_zvid()));
  });
}

// Deletes every message of the device and the bound user.
TARVIK_API int32_t deleteAllNotification(void) {
  return run_export("deleteAllNotification", []() -> int32_t {
    log_info("deleteAllNotification");
    if (!require_inited()) return RET_NEED_INIT;
    const int32_t zvid = SdkContext::get_zvid();
    return exec_sql("delete from T_NOTIFICATION where zvid = 0 or zvid = ?", {SqlValue::integer(zvid)});
  });
}

}  // extern "C"
