// The server request layer: joins the base URL in use and a request path, performs the
// request through the transport, and after a transport error or a response whose "code" is
// "141000" switches to the other base URL and repeats the request once. Once exitSDK was
// called it sends nothing and answers with an empty body at once; a request in flight when
// exitSDK is called ends within about a second as an empty answer (status 0), without a
// switch, and logs "request ended by exitSDK." (warning).
//
// Thread safety: any thread; no library lock is held while a request runs.
#ifndef TARVIK_CLIENT_NET_SERVER_REQUEST_H
#define TARVIK_CLIENT_NET_SERVER_REQUEST_H

#include <cstdint>
#include <string>

#include "client/net/http_options.h"

namespace Tarvik {

// True after a transport error (logged) or the code "141000" (logged); false once exiting,
// for a request the transport refused to send (kHeaderLineRefused) and for one that exitSDK
// ended (kRequestEnded).
bool need_switch_host(int32_t transport_result, const std::string& body);
// path begins with "/" and includes any query. status is left alone when nothing is sent.
std::string svr_http_get(const std::string& path, const HttpOptions& options, int32_t& status);
std::string svr_http_post(const std::string& path, const HttpOptions& options, HttpMethod method);

}  // namespace Tarvik

#endif
