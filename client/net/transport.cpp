// The libcurl transport. One easy handle per request, released before returning; the
// header list likewise. TLS verification is libcurl's default and nothing here weakens it;
// the deployment may name its own CA bundle, read afresh for every request and then the only
// one trusted.
#include "client/net/transport.h"

#include <curl/curl.h>

#include <memory>
#include <new>
#include <mutex>

#include "client/core/logger.h"
#include "client/net/deployment.h"
#include "client/platform/module_lifetime.h"

namespace Tarvik {

namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// curl_global_init is not thread-safe: run it exactly once, before the first handle.
// Before the first request, too, libcurl's code is made to stay mapped for good: a request
// that ends during its name lookup leaves the lookup's thread behind (CURLOPT_QUICK_EXIT),
// and that thread runs libcurl's code when the lookup ends, also after the host has
// unloaded the library.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::keep_module_of(reinterpret_cast<const void*>(&curl_easy_perform));
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// libcurl's progress callback, also called while nothing arrives: a non-zero answer ends the
// transfer with CURLE_ABORTED_BY_CALLBACK.
int abort_when_asked(void* options, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  try {
    return static_cast<const HttpOptions*>(options)->abort_requested() ? 1 : 0;
  } catch (...) {
    return 0;  // no exception may cross libcurl's C frames; the time-out still holds
  }
}

// Makes the handle and sets every option shared by both entry points. header_list receives
// the list handed to libcurl, which must outlive the transfer.
EasyHandle make_request(const char* url, const HttpOptions* options, std::string& response,
                        HeaderList& header_list, const std::string& ca_file) {
  init_curl_once();
  EasyHandle handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return handle;
  CURL* curl = handle.get();

  const long seconds =
      options != nullptr ? static_cast<long>(static_cast<uint32_t>(options->timeout_ms) / 1000U) : 3L;

  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect must never take the request (token included) off TLS.
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_response_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&response));
  curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // The time-outs end a request during its name lookup too, but libcurl's threaded resolver
  // would then wait for the lookup to finish, which an unanswered one does only after the
  // system resolver's own time-out. Left behind instead, its thread finishes the lookup and
  // frees what it holds alone.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  if (options != nullptr && !options->headers.empty()) {
    curl_slist* list = nullptr;
    for (const std::string& line : options->headers) {
      curl_slist* longer = curl_slist_append(list, curl_header_form(line).c_str());
      if (longer == nullptr) {
        curl_slist_free_all(list);
        throw std::bad_alloc();
      }
      list = longer;
    }
    header_list.reset(list);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  }
  if (options != nullptr && options->abort_requested != nullptr) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abort_when_asked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(options)));
  }
  if (!ca_file.empty()) {
    // The configured bundle is the only trust: without this, libcurl's built-in CA
    // directory would still vouch for any server a system CA certified.
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  return handle;
}

bool all_header_lines_sendable(const HttpOptions* options) {
  if (options == nullptr) return true;
  for (const std::string& line : options->headers) {
    if (!is_sendable_header_line(line)) return false;
  }
  return true;
}

// One request's handle and the header list it uses; the handle goes first.
struct Request {
  HeaderList headers{nullptr, &curl_slist_free_all};
  EasyHandle handle{nullptr, &curl_easy_cleanup};
};

// Checks the URL and prepares the request of the entry point named entry. False when there
// is nothing to send: no URL at all (logged; transport_result untouched) or no handle
// (transport_result CURLE_FAILED_INIT).
bool open_request(const char* entry, const char* url, const HttpOptions* options,
                  std::string& response, int32_t& transport_result, Request& request) {
  if (url == nullptr) {
    log_error("%s, url is empty.", entry);
    return false;
  }
  if (!all_header_lines_sendable(options)) {
    log_error("%s, header line refused.", entry);
    transport_result = kHeaderLineRefused;
    return false;
  }
  request.handle = make_request(url, options, response, request.headers, deployment_ca_file());
  if (request.handle) return true;
  transport_result = CURLE_FAILED_INIT;
  return false;
}

// Runs the prepared request. One that abort_requested ended is an empty answer, whatever
// had arrived: the caller must not read a body cut off at a random place.
int32_t perform(CURL* curl, std::string& response) {
  const CURLcode result = curl_easy_perform(curl);
  if (result == CURLE_ABORTED_BY_CALLBACK) std::string().swap(response);
  return static_cast<int32_t>(result);
}

static_assert(kHeaderLineRefused == CURLE_BAD_FUNCTION_ARGUMENT, "refusal code");
static_assert(kRequestEnded == CURLE_ABORTED_BY_CALLBACK, "ended code");

}  // namespace

bool is_sendable_header_line(const std::string& line) {
  return line.find_first_of("\r\n") == std::string::npos;
}

std::string curl_header_form(const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return line;
  if (line.find_first_not_of(" \t", colon + 1) != std::string::npos) return line;
  // libcurl drops "Name:" with nothing after it; "Name;" is its form for an empty value.
  return line.substr(0, colon) + ";";
}

size_t write_response_body(char* data, size_t size, size_t count, void* response) {
  const size_t bytes = size * count;
  std::string& text = *static_cast<std::string*>(response);
  if (text.size() > kMaxResponseBytes || bytes > kMaxResponseBytes - text.size()) {
    std::string().swap(text);  // no part of an answer refused as a whole is read
    try {
      log_error("curl, response body over [%d] bytes, read no further.", static_cast<int>(kMaxResponseBytes));
    } catch (...) {
    }
    return 0;
  }
  try {
    text.append(data, bytes);
  } catch (...) {
    // No exception may cross libcurl's C frames: a short count ends the transfer with a
    // write error instead.
    return 0;
  }
  return bytes;
}

std::string curl_http_get(const char* url, const HttpOptions* options, int32_t& status,
                          int32_t& transport_result) {
  status = 0;
  std::string response;
  Request request;
  if (!open_request("curl_http_get", url, options, response, transport_result, request)) return response;
  transport_result = perform(request.handle.get(), response);
  long code = 0;
  if (transport_result != CURLE_ABORTED_BY_CALLBACK) {
    curl_easy_getinfo(request.handle.get(), CURLINFO_RESPONSE_CODE, &code);
  }
  status = static_cast<int32_t>(code);
  return response;
}

std::string curl_http_post(const char* url, const HttpOptions* options, HttpMethod method,
                           int32_t& transport_result) {
  std::string response;
  Request request;
  if (!open_request("curl_http_post", url, options, response, transport_result, request)) return response;
  CURL* curl = request.handle.get();
  if (method == HTTP_METHOD_POST) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (method == HTTP_METHOD_PUT) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  }
  if (options != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options->body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(options->body_len));
  } else {
    // Without a size libcurl would take the body from its read callback, that is stdin.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
  }
  transport_result = perform(curl, response);
  return response;
}

}  // namespace Tarvik
