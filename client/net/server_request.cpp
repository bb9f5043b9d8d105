// The server request layer: one attempt on the base URL in use and, after a transport error
// or the server's "141000", one more on the other base URL, which then stays in use for
// every later request of every thread. No lock is held while a request runs.
#include "client/net/server_request.h"

#include <mutex>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/net/host_list.h"
#include "client/net/transport.h"
#include "client/store/record_json.h"

namespace Tarvik {

namespace {

bool is_exiting() {
  std::lock_guard<std::mutex> lock(config_mutex);
  return sdk_ctx.exiting;
}

}  // namespace

bool need_switch_host(int32_t transport_result, const std::string& body) {
  if (is_exiting()) return false;
  // Nothing was sent, so no server failed: the other one would refuse it the same way.
  if (transport_result == kHeaderLineRefused) return false;
  // Ended on purpose by exitSDK, whose flag an initSDK may have cleared since: no server failed.
  if (transport_result == kRequestEnded) return false;
  if (transport_result != 0) {
    log_error("curl error=[%d].", transport_result);
    return true;
  }
  NotificationRecord response;
  json_to_map(body, response);
  auto code = response.find("code");
  // A string "141000" and the number 141000 both read as these six characters.
  if (code != response.end() && code->second == "141000") {
    log_error("specified error=[%s].", code->second.c_str());
    return true;
  }
  return false;
}

namespace {

// The caller's options, with exitSDK ending the attempt in flight: the host is about to
// go, and a request that ran on to its time-out would hold up its releaseSDK.
HttpOptions ended_by_exit(const HttpOptions& options) {
  HttpOptions copy = options;
  copy.abort_requested = [] {
    try {
      return is_exiting();
    } catch (...) {
      return false;
    }
  };
  return copy;
}

// The steps both request kinds share: nothing once exiting; one attempt on the base URL in
// use; after a transport error or the code "141000" one more on the other base URL, whose
// body is returned whatever it holds. An attempt that exitSDK ended is an empty answer and
// moves nothing, since need_switch_host answers false once exiting.
template <class Attempt>
std::string send_with_failover(const std::string& path, Attempt attempt) {
  if (is_exiting()) return "";
  int32_t transport_result = -1;
  std::string body = attempt(current_host() + path, transport_result);
  // The server may have answered already: a pull's messages it handed out are then lost.
  if (transport_result == kRequestEnded) log_warn("request ended by exitSDK.");
  if (need_switch_host(transport_result, body)) {
    switch_host();
    body = attempt(current_host() + path, transport_result);
  }
  return body;
}

}  // namespace

std::string svr_http_get(const std::string& path, const HttpOptions& options, int32_t& status) {
  const HttpOptions attempt_options = ended_by_exit(options);
  return send_with_failover(path, [&](const std::string& url, int32_t& transport_result) {
    return curl_http_get(url.c_str(), &attempt_options, status, transport_result);
  });
}

std::string svr_http_post(const std::string& path, const HttpOptions& options, HttpMethod method) {
  const HttpOptions attempt_options = ended_by_exit(options);
  return send_with_failover(path, [&](const std::string& url, int32_t& transport_result) {
    return curl_http_post(url.c_str(), &attempt_options, method, transport_result);
  });
}

}  // namespace Tarvik
