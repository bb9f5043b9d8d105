// Helpers of the request record and the scripted responses.
#include "tests/support/http_exchange.h"

#include <utility>

namespace tarvik_test {

namespace {

// Looks up headers and query parameters by scanning the recorded request's text on each call, and
// builds scripted responses as plain values. The factories start from a default ScriptedResponse
// and set just the fields their case needs; after() and until() change one field of a copy, so
// they chain onto a factory's result.
bool ascii_iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string ReceivedRequest::header(const std::string& name) const {
  for (const std::string& line : header_lines) {
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped, and the first matching line wins when a header is
    // repeated.
    if (colon == std::string::npos || !ascii_iequal(line.substr(0, colon), name)) continue;
    std::size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    return line.substr(start);
  }
  return "";
}

std::string ReceivedRequest::query_value(const std::string& key) const {
  std::size_t start = 0;
  // With <=, an empty query still gets one pass; the last pair sets start to size + 1, which ends
  // the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    // Without '=', eq is npos and the whole pair is the key: "a=1&b" gives "" for b, the same as
    // for an absent key. The value is returned undecoded, and "k=a=b" gives "a=b".
    if (pair.substr(0, eq) == key) return eq == std::string::npos ? "" : pair.substr(eq + 1);
    start = end + 1;
  }
  return "";
}

ScriptedResponse ScriptedResponse::json(int status, std::string body) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

ScriptedResponse ScriptedResponse::with_code(const std::string& code_json) {
  // code_json goes in verbatim, so the caller chooses its JSON type: 0 is sent as a number, "0"
  // with its quotes as a string.
  return json(200, "{\"code\":" + code_json + ",\"data\":{\"machine_no\":\"x\"}}");
}

ScriptedResponse ScriptedResponse::closed() {
  ScriptedResponse response;
  response.kind = Kind::CloseWithoutResponse;
  return response;
}

ScriptedResponse ScriptedResponse::cut_short(std::string body, std::size_t sent_bytes) {
  ScriptedResponse response;
  response.kind = Kind::CutShort;
  response.body = std::move(body);
  response.sent_body_bytes = sent_bytes;
  return response;
}

ScriptedResponse ScriptedResponse::redirect(const std::string& location, int status) {
  ScriptedResponse response;
  response.status = status;
  response.header_lines.push_back("Location: " + location);
  return response;
}

ScriptedResponse ScriptedResponse::after(std::chrono::milliseconds wait) const {
  ScriptedResponse response = *this;
  response.delay = wait;
  return response;
}

ScriptedResponse ScriptedResponse::until(std::shared_future<void> release) const {
  ScriptedResponse response = *this;
  // Copies of the response share this future's state, so one release frees them all.
  response.held_until = std::move(release);
  return response;
}

}  // namespace tarvik_test
