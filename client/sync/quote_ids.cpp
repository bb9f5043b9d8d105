// Quoting bare message ids (see quote_ids.h).
#include "client/sync/quote_ids.h"

namespace Tarvik {

namespace {

constexpr int kMaxIdMembers = 999;
constexpr size_t kShortestId = 5;
constexpr size_t kLongestId = 30;

enum class IdScan { kNone, kString, kBare, kRefused };

// Where the value of the first member named id at or after from starts and ends.
IdScan scan_id_value(const std::string& text, size_t from, size_t& start, size_t& end) {
  const size_t member = text.find("\"id\":", from);
  if (member == std::string::npos) return IdScan::kNone;
  start = member + 5;
  if (start < text.size() && text[start] == '"') return IdScan::kString;
  const size_t comma = text.find(",\"", start);
  const size_t brace = text.find('}', start);
  end = comma < brace ? comma : brace;
  if (end == std::string::npos) return IdScan::kRefused;
  const size_t length = end - start;
  return length < kShortestId || length > kLongestId ? IdScan::kRefused : IdScan::kBare;
}

}  // namespace

int32_t quote_first_id(std::string& text) {
  size_t start = 0;
  size_t end = 0;
  switch (scan_id_value(text, 0, start, end)) {
    case IdScan::kString:
      return static_cast<int32_t>(start + 1);
    case IdScan::kBare:
      text.insert(end, 1, '"');
      text.insert(start, 1, '"');
      return static_cast<int32_t>(end);
    case IdScan::kNone:
    case IdScan::kRefused:
      break;
  }
  return -1;
}

std::string quote_msg_ids(const std::string& body) {
  // One pass that copies the body once: the same result as applying quote_first_id to the
  // rest of the text again and again, without copying the whole text for every id.
  std::string result;
  result.reserve(body.size() + 64);
  size_t copied = 0;
  size_t search = 0;
  for (int member = 0; member < kMaxIdMembers; ++member) {
    size_t start = 0;
    size_t end = 0;
    const IdScan scan = scan_id_value(body, search, start, end);
    if (scan == IdScan::kString) {
      search = start + 1;
      continue;
    }
    if (scan != IdScan::kBare) break;
    result.append(body, copied, start - copied);
    result += '"';
    result.append(body, start, end - start);
    result += '"';
    copied = search = end;
  }
  result.append(body, copied, std::string::npos);
  return result;
}

}  // namespace Tarvik
