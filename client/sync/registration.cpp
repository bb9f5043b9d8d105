// Bind and unbind: tell the server which user is bound on this device, and keep the machine
// number it answers. The bodies are assembled from fixed pieces and the values; the client
// signature is the one string among them and is quoted as JSON, so a quote or backslash in
// it cannot break or change the body.
#include "client/sync/registration.h"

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

// The bind body, or with push_channel false the unbind body, from sdk_ctx; the standard
// options from the same hold of config_mutex.
// REQUIRES: config_mutex not held.
std::string prepare_request(HttpOptions& options, bool push_channel) {
  int32_t zvid = 0;
  int32_t pid = 0;
  std::string client_sign;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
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

// The shared steps of bind and unbind.
int32_t register_request(const char* name, const char* tag, const char* path, HttpMethod method,
                         bool push_channel) {
  log_info("%s", name);
  HttpOptions options;
  const std::string body = prepare_request(options, push_channel);
  options.body = body.c_str();
  options.body_len = static_cast<int32_t>(body.size());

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

int32_t bind_svr_token() {
  return register_request("bind_svr_token", "Tarvik::bind_svr_token", "/v1/qrn/token/bind",
                          HTTP_METHOD_POST, true);
}

int32_t unbind_svr_token() {
  return register_request("unbind_svr_token", "Tarvik::unbind_svr_token", "/v1/qrn/token/unbind",
                          HTTP_METHOD_PUT, false);
}

}  // namespace Tarvik
