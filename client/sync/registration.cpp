// Bind and unbind: tell the server which user is bound on this device, and keep the machine
// number it answers. The bodies are assembled from fixed pieces and the values; the client
// signature is the one string among them and is quoted as JSON, so a quote or backslash in
// it cannot break or change the body. Each request holds a RegistrationTurn, so requests
// never overlap and the server hears them in the order they were made.
//
// A bind names its user explicitly instead of reading it from sdk_ctx: the user becomes the
// bound one only once the server has taken it, so that a refused bind leaves nothing behind
// for a pull or a release to act on meanwhile.
#include "client/sync/registration.h"

#include <functional>
#include <mutex>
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

struct Registration {
  const char* name;  // the request's own log lines
  const char* tag;   // check_response's tag
  const char* path;
  HttpMethod method;
  bool push_channel;  // the bind's body carries it, the unbind's does not
};

constexpr Registration kBind{"bind_svr_token", "Tarvik::bind_svr_token", "/v1/qrn/token/bind", HTTP_METHOD_POST,
                             true};
constexpr Registration kUnbind{"unbind_svr_token", "Tarvik::unbind_svr_token", "/v1/qrn/token/unbind",
                               HTTP_METHOD_PUT, false};

// The values of one request, copied in one hold of config_mutex.
struct RequestValues {
  HttpOptions options;
  std::string body;
};

// Picks the user a request is for, from sdk_ctx as the caller holds it locked; false when
// no request may be made.
using UserChoice = std::function<bool(const SdkContext& ctx, BoundUser& user)>;
// Stores what a successful answer brings; runs with config_mutex held.
using SuccessStep = std::function<void(SdkContext& ctx, const BoundUser& user, const std::string& machine_no)>;

// REQUIRES: config_mutex not held.
bool prepare_request(const Registration& kind, const UserChoice& choose, RequestValues& values, BoundUser& user) {
  int32_t pid = 0;
  std::string client_sign;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    if (!choose(sdk_ctx, user)) return false;
    SdkContext as_sent = sdk_ctx;
    as_sent.token = user.token;
    init_standard_options(values.options, as_sent);
    pid = sdk_ctx.pid;
    client_sign = sdk_ctx.client_sign;
  }
  values.body = "{\"zvid\":" + std::to_string(user.zvid) + ",\"client_sign\":" + jsondoc::json_quote(client_sign) +
                ",\"pid\":" + std::to_string(pid) + ",\"push_token\":\"\"";
  if (kind.push_channel) values.body += ",\"push_channel\":1";
  values.body += "}";
  values.options.body = values.body.c_str();
  values.options.body_len = static_cast<int32_t>(values.body.size());
  return true;
}

// The shared steps of every registration, in one turn. false (nothing sent) when choose
// refuses; else result holds the outcome.
bool register_request(const Registration& kind, const UserChoice& choose, const SuccessStep& on_success,
                      int32_t& result) {
  const RegistrationTurn turn;
  RequestValues values;
  BoundUser user;
  if (!prepare_request(kind, choose, values, user)) return false;
  log_info("%s", kind.name);

  const std::string answer = svr_http_post(kind.path, values.options, kind.method);
  NotificationRecord response;
  json_to_map(answer, response);
  result = check_response(kind.tag, response);
  if (result == RET_OK) {
    NotificationRecord data;
    json_to_map(value_or_empty(response, "data"), data);
    const std::string machine_no = value_or_empty(data, "machine_no");
    log_info("%s, machine=[%s]", kind.name, machine_no.c_str());
    std::lock_guard<std::mutex> lock(config_mutex);
    on_success(sdk_ctx, user, machine_no);
  }
  return true;
}

bool holds_user(const SdkContext& ctx, const BoundUser& user) {
  return ctx.zvid == user.zvid && ctx.token == user.token;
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

int32_t bind_svr_token(const BoundUser& user) {
  int32_t result = RET_ERROR;
  register_request(
      kBind,
      [&user](const SdkContext&, BoundUser& chosen) {
        chosen = user;
        return true;
      },
      [](SdkContext& ctx, const BoundUser& bound, const std::string& machine_no) {
        ctx.zvid = bound.zvid;
        ctx.token = bound.token;
        ctx.machine_no = machine_no;
      },
      result);
  return result;
}

int32_t unbind_svr_token() {
  int32_t result = RET_ERROR;
  register_request(
      kUnbind,
      [](const SdkContext& ctx, BoundUser& chosen) {
        chosen = BoundUser{ctx.zvid, ctx.token};
        return true;
      },
      [](SdkContext& ctx, const BoundUser& unbound, const std::string& machine_no) {
        ctx.machine_no = machine_no;
        // Only the user the server heard about is forgotten.
        if (!holds_user(ctx, unbound)) return;
        ctx.zvid = 0;
        ctx.token.clear();
      },
      result);
  return result;
}

bool bind_svr_token_again(const BoundUser& user) {
  int32_t result = RET_ERROR;
  return register_request(
      kBind,
      [&user](const SdkContext& ctx, BoundUser& chosen) {
        if (user.token.empty() || !holds_user(ctx, user)) return false;
        chosen = user;
        return true;
      },
      [](SdkContext& ctx, const BoundUser& bound, const std::string& machine_no) {
        if (holds_user(ctx, bound)) ctx.machine_no = machine_no;
      },
      result);
}

}  // namespace Tarvik
