// The HTTP transport: exactly one request to a complete URL through libcurl's easy
// interface, handing back the response body. It knows nothing of servers, retries or JSON.
// TLS peer and host-name verification stay on; redirects are followed only to https URLs; a
// configured CA file is the only source of trust. A request ends at its time-out also while
// its name lookup is still waiting for an answer, and within about a second once its
// options' abort_requested answers true. A response body longer than kMaxResponseBytes is
// refused as a whole: the transfer stops there.
//
// Thread safety: no state between calls; each request makes and frees its own handle.
// libcurl's global initialisation runs exactly once per process.
#ifndef TARVIK_CLIENT_NET_TRANSPORT_H
#define TARVIK_CLIENT_NET_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/net/http_options.h"

namespace Tarvik {

// GET. status is set to 0 first, then to the status of the last response received.
// transport_result: libcurl's result (0 success; 2 when no handle could be made; 43 when a
// header line holds CR or LF; 23 for a body over kMaxResponseBytes; kRequestEnded for a
// request that abort_requested ended); not set when url is null. Returns every byte received, also after
// a failure part-way, except that a body over the limit and an ended request give an empty
// body (and an ended request status 0).
std::string curl_http_get(const char* url, const HttpOptions* options, int32_t& status,
                          int32_t& transport_result);
// POST or PUT with the options' body; no status is reported.
std::string curl_http_post(const char* url, const HttpOptions* options, HttpMethod method,
                           int32_t& transport_result);
// The transport_result of a request that was not sent because a header line holds CR or LF
// (libcurl's CURLE_BAD_FUNCTION_ARGUMENT).
constexpr int32_t kHeaderLineRefused = 43;
// The transport_result of a request that abort_requested ended (CURLE_ABORTED_BY_CALLBACK).
constexpr int32_t kRequestEnded = 42;
// False for a line that holds CR or LF, which would split it into two header lines.
bool is_sendable_header_line(const std::string& line);
// The line as handed to libcurl: "Name: value" unchanged; "Name:" with an empty or blank value
// as "Name;", which libcurl sends as "Name:" where it would drop the line otherwise.
std::string curl_header_form(const std::string& line);
// The longest response body taken, far above any real answer: a pull of thousands of messages
// is a few megabytes. A longer one would cost the pull several times its size in memory.
constexpr size_t kMaxResponseBytes = 32u * 1024u * 1024u;
// libcurl's write callback: appends size * count bytes to the std::string at response and
// reports them consumed. When memory runs out, or the text would grow beyond
// kMaxResponseBytes (logged; the text is then emptied), it reports none, which fails the
// transfer with CURLE_WRITE_ERROR.
size_t write_response_body(char* data, size_t size, size_t count, void* response);

}  // namespace Tarvik

#endif
