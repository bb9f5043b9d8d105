// insertNotification: the host stores a message of its own making in the form of a pulled
// one. The message is stamped with the receive time and the bound user, keeps the read state
// of a copy that user has read already, and replaces any stored copy of the same id. The host
// gets no message callback for it.
#include <cstdint>
#include <cstring>
#include <string>

#include "client/core/clock.h"
#include "client/core/export_guard.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/store/insert.h"
#include "client/store/messages.h"
#include "client/store/record_json.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

namespace {

constexpr size_t kMinMembers = 10;

struct RequiredKey {
  const char* key;
  const char* error_line;
};

// Tested in this order; the first one missing is reported.
constexpr RequiredKey kRequiredKeys[] = {
    {"create_time", "invalid CREATE_TIME"},
    {"expire_time", "invalid EXPIRE_TIME"},
    {"title", "invalid TITLE"},
    {"remark", "invalid REMARK"},
    {"icon_url", "invalid ICON_URL"},
    {"h5_url", "invalid H5_URL"},
    {"jump", "invalid JUMP"},
    {"box", "invalid BOX"},
    {"pop_type", "invalid POP_TYPE"},
    {"show_frequency", "invalid SHOW_FREQUENCY"},
    {"frequency", "invalid FREQUENCY"},
    {"sticky", "invalid STICKY"},
    {"sticky_expire", "invalid STICKY_EXPIRE"},
    {"msg_type", "invalid MSG_TYPE"},
    {"ad_position_id", "invalid POSITION_ID"},
};

}  // namespace

extern "C" {

// Validates and stores one message (a JSON object text), replacing a stored copy.
TARVIK_API int32_t insertNotification(const char* msgJson) {
  return run_export("insertNotification", [&]() -> int32_t {
    if (msgJson == nullptr) {
      log_error("insertNotification, input is null.");
      return RET_ERROR;
    }
    log_info("insertNotification, len=[%d]", static_cast<int32_t>(std::strlen(msgJson)));
    if (!require_inited()) return RET_NEED_INIT;

    NotificationRecord message;
    json_to_map(msgJson, message);
    if (message.size() < kMinMembers) {
      log_error("invalid num: %d", static_cast<int32_t>(message.size()));
      return RET_PARAM_INVALID;
    }
    for (const RequiredKey& required : kRequiredKeys) {
      if (message.count(required.key) == 0) {
        log_error("%s", required.error_line);
        return RET_PARAM_INVALID;
      }
    }

    message["received_time"] = std::to_string(wall_clock_seconds());
    const std::string zvid = std::to_string(SdkContext::get_zvid());
    message["zvid"] = zvid;
    std::string nid;
    if (message.count("nid") != 0) {
      nid = message["nid"];
    } else {
      nid = message["id"];  // adds an empty "id" when the host gave neither
    }

    // The user who read a copy already does not see the replacement as new.
    if (is_msg_read(nid, zvid)) message["is_read"] = "1";
    // A replacement the store refuses leaves the stored copies as they were.
    return replace_msg(nid, zvid, message);
  });
}

}  // extern "C"
