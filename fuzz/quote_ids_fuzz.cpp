// Fuzz target of the quoting of bare message ids: for any body the result is the body with
// quotation marks inserted and nothing else changed, at most two per member named id; and a
// body that parses as JSON still parses once its ids are quoted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/sync/quote_ids.h"
#include "json/json_document.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& body, const std::string& result) {
  std::fprintf(stderr, "%s\nbody:   [%s]\nresult: [%s]\n", what, body.c_str(), result.c_str());
  std::abort();
}

// An upper bound of the members named id: every "id" in the text, inside strings or not.
size_t count_id_names(const std::string& body) {
  size_t count = 0;
  for (size_t at = body.find("\"id\""); at != std::string::npos; at = body.find("\"id\"", at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string result = Tarvik::quote_msg_ids(body);

  if (result.size() < body.size()) fail("result shorter than the body", body, result);
  const size_t inserted = result.size() - body.size();
  if (inserted % 2 != 0) fail("odd number of inserted characters", body, result);
  if (inserted / 2 > count_id_names(body)) fail("more quoted ids than id members", body, result);

  // The body must be what is left of the result once the inserted quotation marks go. Taking
  // each character of the body at its first chance is enough, since only '"' may be skipped.
  size_t next = 0;
  for (char c : result) {
    if (next < body.size() && c == body[next]) {
      ++next;
    } else if (c != '"') {
      fail("a character other than '\"' was inserted or changed", body, result);
    }
  }
  if (next != body.size()) fail("the body is not kept in the result", body, result);

  if (inserted > 0 && jsondoc::JsonDocument(body).ErrorText().empty() &&
      !jsondoc::JsonDocument(result).ErrorText().empty()) {
    fail("a body that parsed no longer parses", body, result);
  }
  return 0;
}
