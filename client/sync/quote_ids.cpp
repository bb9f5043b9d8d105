// Quoting bare message ids (see quote_ids.h). The scan needs to know only where strings begin
// and end: outside a string, a quotation mark always opens one, so the scan jumps from string
// to string, and a string followed by a colon is a member name.
#include "client/sync/quote_ids.h"

#include <cstring>

namespace Tarvik {

namespace {

// The bytes the parser skips between tokens.
bool is_blank(char c) { return static_cast<unsigned char>(c - 1) < 0x20; }

size_t skip_blanks(const std::string& text, size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// The position after the string whose opening quotation mark is at open: after its closing
// mark, or the end of the text. A backslash always takes the character after it, as the
// parser reads it.
size_t string_end(const std::string& text, size_t open) {
  size_t at = open + 1;
  while (at < text.size()) {
    if (text[at] == '"') return at + 1;
    at += text[at] == '\\' ? 2 : 1;
  }
  return text.size();
}

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The end of the bare token that starts at start.
size_t token_end(const std::string& text, size_t start) {
  size_t at = start;
  while (at < text.size() && text[at] != '\0' && !is_blank(text[at]) && std::strchr(",}]\"{[:", text[at]) == nullptr) {
    ++at;
  }
  return at;
}

bool ends_value(const std::string& text, size_t at) {
  return at < text.size() && (text[at] == ',' || text[at] == '}' || text[at] == ']');
}

}  // namespace

std::string quote_msg_ids(const std::string& body) {
  std::string result;
  size_t copied = 0;  // body[0, copied) is in result
  size_t at = 0;
  while ((at = body.find('"', at)) != std::string::npos) {
    const size_t after = string_end(body, at);
    const bool named_id = after - at == 4 && body.compare(at, 4, "\"id\"") == 0;
    at = after;
    if (!named_id) continue;
    const size_t colon = skip_blanks(body, after);
    if (colon >= body.size() || body[colon] != ':') continue;  // a value "id", no member name
    const size_t start = skip_blanks(body, colon + 1);
    if (start >= body.size() || !starts_number(body[start])) continue;
    const size_t end = token_end(body, start);
    at = end;
    if (!ends_value(body, skip_blanks(body, end))) continue;
    if (result.empty()) result.reserve(body.size() + body.size() / 16);
    result.append(body, copied, colon + 1 - copied);
    result += '"';
    result.append(body, colon + 1, end - colon - 1);
    result += '"';
    copied = end;
  }
  if (copied == 0) return body;
  result.append(body, copied, std::string::npos);
  return result;
}

}  // namespace Tarvik
