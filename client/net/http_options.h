// The options of one server request, and the method codes of requests with a body.
// An HttpOptions lives on the caller's stack; the transport reads body, body_len, headers,
// timeout_ms and abort_requested and nothing else.
#ifndef TARVIK_CLIENT_NET_HTTP_OPTIONS_H
#define TARVIK_CLIENT_NET_HTTP_OPTIONS_H

#include <cstdint>
#include <list>
#include <string>

namespace Tarvik {

enum HttpMethod : int32_t {
  HTTP_METHOD_POST = 1,
  HTTP_METHOD_PUT = 4,
};

struct HttpOptions {
  bool reserved1 = false;
  const char* body = nullptr;  // not owned; must outlive the request
  int32_t body_len = 0;
  void* reserved2 = nullptr;
  std::list<std::string> headers;  // whole header lines, sent in list order
  bool reserved3 = true;
  int32_t timeout_ms = 0;  // used as unsigned; libcurl gets whole seconds
  void* reserved4 = nullptr;
  // Asked while the request runs, about once a second and whenever data arrives; true ends
  // the request at once as an empty answer (transport.h). Null: the request runs to its end
  // or its time-out. It must not throw.
  bool (*abort_requested)() = nullptr;

  HttpOptions() = default;
  ~HttpOptions() = default;
};

}  // namespace Tarvik

#endif
