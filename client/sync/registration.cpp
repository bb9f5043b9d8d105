// Bind and unbind: tell the server which user is bound on this device, and keep the machine
// number it answers. The bodies are assembled from fixed pieces and the values; the client
// signature is the one string among them and is quoted as JSON, so a quote or backslash in
// it cannot break or change the body. Each request holds a RegistrationTurn, so requests
// never overlap and the server hears them in the order they were made.
#include "client/sync/registration.h"

#include <mutex>
#include <optional>
#include <string>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/net/http_options.h"
#include "client/net/server_request.h"
#include "client/sync/request_options.h"
#include "json/json_quote.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

namespace {

// The bind body, or with push_channel false the unbind body, from sdk_ctx; the standard
// options from the same hold of config_mutex. With only_for, nothing (and no options) unless
// sdk_ctx holds exactly that user, with a token.
// REQUIRES: config_mutex not held.
std::optional<std::string> prepare_request(HttpOptions& options, bool push_channel, const BoundUser* only_for) {
  int32_t zvid = 0;
  int32_t pid = 0;
  std::string client_sign;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    if (only_for != nullptr &&
        (only_for->token.empty() || sdk_ctx.zvid != only_for->zvid || sdk_ctx.token != only_for->token)) {
      return std::nullopt;
    }
    init_standard_options(options, sdk_ctx);
    zvid = sdk_ctx.zvid;
    pid = sdk_ctx.pid;
    client_sign = sdk_ctx.client_sign;
  }
  std::string body = "{\"zvid\":" + std::to_string(zvid) +
                     ",\"client_sign\":" + jsondoc::json_quote(client_sign) +
                     ",\"pid\":" + std::to_string(pid) + ",\"push_token\":\"\"";
  if (push_channel) body += ",\"push_channel\":1";
  body += "}";
  return body;
}

// The shared steps of bind and unbind, in one turn. Nothing when only_for was given and
// sdk_ctx no longer holds that user: no request is made then.
std::optional<int32_t> register_request(const char* name, const char* tag, const char* path, HttpMethod method,
                                        bool push_channel, const BoundUser* only_for = nullptr) {
  const RegistrationTurn turn;
  HttpOptions options;
  const std::optional<std::string> body = prepare_request(options, push_channel, only_for);
  if (!body) return std::nullopt;
  log_info("%s", name);
  options.body = body->c_str();
  options.body_len = static_cast<int32_t>(body->size());

  const std::string answer = svr_http_post(path, options, method);
  NotificationRecord response;
  json_to_map(answer, response);
  const int32_t result = check_response(tag, response);
  if (result == RET_OK) {
    NotificationRecord data;
    json_to_map(value_or_empty(response, "data"), data);
    const std::string machine_no = value_or_empty(data, "machine_no");
    log_info("%s, machine=[%s]", name, machine_no.c_str());
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.machine_no = machine_no;
  }
  return result;
}

std::optional<int32_t> bind_request(const BoundUser* only_for) {
  return register_request("bind_svr_token", "Tarvik::bind_svr_token", "/v1/qrn/token/bind", HTTP_METHOD_POST,
                          true, only_for);
}

}  // namespace

int32_t check_response(const char* tag, const NotificationRecord& response) {
  auto code = response.find("code");
  if (code == response.end()) {
    log_error("%s, no response code.", tag);
    return RET_RESPONSE_ERROR;
  }
  auto data = response.find("data");
  if (data == response.end()) {
    log_error("%s, no response data.", tag);
    return RET_RESPONSE_ERROR;
  }
  if (code->second != "0") {
    log_error("%s, response code=[%s].", tag, code->second.c_str());
    return RET_RESPONSE_ERROR;
  }
  if (data->second.size() < 5) {
    log_error("%s, response data=[%s].", tag, data->second.c_str());
    return RET_RESPONSE_DATA_EMPTY;
  }
  return RET_OK;
}

int32_t bind_svr_token() { return *bind_request(nullptr); }

int32_t unbind_svr_token() {
  return *register_request("unbind_svr_token", "Tarvik::unbind_svr_token", "/v1/qrn/token/unbind",
                           HTTP_METHOD_PUT, false);
}

bool bind_svr_token_again(const BoundUser& user) { return bind_request(&user).has_value(); }

}  // namespace Tarvik
