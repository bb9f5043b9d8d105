// reqNotificationRules: fetches the notification rules the server holds for this product,
// device and user, drops the expired ones, makes their times absolute, reports the ids of the
// rest to the host as one "obtain" event and hands the rule text to the host's buffer. Rules
// are not stored.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "client/core/event_batch.h"
#include "client/core/export_guard.h"
#include "client/core/host_callbacks.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/net/http_options.h"
#include "client/net/server_request.h"
#include "client/store/record_json.h"
#include "client/sync/query_text.h"
#include "client/sync/registration.h"
#include "client/sync/request_options.h"
#include "client/sync/rules.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

namespace {

// The condition keys that go into the query, in this order, each only with a value.
constexpr const char* kExtraKeys[] = {"ad_position_id", "rule_key", "language"};

// The query's extras from the host's condition; every value percent-encoded, so that it
// cannot add or change query keys.
std::string condition_extras(const char* condJson) {
  std::string extras;
  if (condJson == nullptr) return extras;
  NotificationRecord condition;
  json_to_map(condJson, condition);
  for (const char* key : kExtraKeys) {
    const std::string& value = value_or_empty(condition, key);
    if (value.empty()) continue;
    extras += std::string("&") + key + "=" + encode_query_value(value);
  }
  return extras;
}

// The request path with its query, and the standard options, from one hold of config_mutex.
// REQUIRES: config_mutex not held.
std::string rules_path(HttpOptions& options, const char* condJson) {
  std::string query;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    init_standard_options(options, sdk_ctx);
    query = "?pid=" + std::to_string(sdk_ctx.pid) + "&zvid=" + std::to_string(sdk_ctx.zvid) +
            "&client_sign=" + encode_query_value(sdk_ctx.client_sign);
  }
  const std::string extras = condition_extras(condJson);
  if (extras.empty()) return "/v1/qrn/rule/messages" + query;
  return "/v2/qrn/rule/messages" + query + extras;
}

void report_expired_token() {
  log_error("reqNotificationRules, expire token");
  report_token_expired();
}

}  // namespace

extern "C" {

// Fetches the rules into the host's buffer (no NUL); the length of the text either way.
TARVIK_API int32_t reqNotificationRules(char* outBuf, int32_t outLen, const char* condJson) {
  return run_export("reqNotificationRules", [&]() -> int32_t {
    // A positive size without a buffer cannot be written to; no buffer with size 0 or less
    // still lets the host learn the length.
    if (outBuf == nullptr && outLen > 0) {
      log_error("reqNotificationRules, outBuf is null, outlen=[%d]", outLen);
      return RET_ERROR;
    }
    log_info("reqNotificationRules");
    if (!require_inited()) return RET_ERROR;

    HttpOptions options;
    const std::string path = rules_path(options, condJson);
    int32_t status = 0;
    const std::string body = svr_http_get(path, options, status);
    if (status != 200) {
      log_error("reqNotificationRules, http_code=[%d]", status);
      if (status == 401) report_expired_token();
      return RET_ERROR;
    }
    NotificationRecord response;
    json_to_map(body, response);
    if (check_response("Tarvik::reqNotificationRules", response) != RET_OK) return RET_ERROR;

    const std::string text = process_rule_msgs(response["data"]);
    const int32_t length = static_cast<int32_t>(text.size());
    if (length > outLen) {
      log_error("reqNotificationRules, not enough space to output, need=[%d], outlen=[%d]", length, outLen);
      return length;
    }
    const VireonDelegate delegate = SdkContext::get_vireon_delegate();
    if (delegate != nullptr) {
      // The ids of the processed text: expired rules are not reported.
      const std::string ids = get_rule_ids(text);
      if (!ids.empty()) {
        log_info("reqNotificationRules, call vx event obtain, ids=[%s].", ids.c_str());
        report_event("obtain", make_ids_payload(ids));
      }
    }
    if (length > 0) std::memcpy(outBuf, text.data(), text.size());
    return length;
  });
}

}  // extern "C"
