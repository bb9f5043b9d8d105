// Leading decimal integers of texts, clamped to their range.
#include "client/core/number_text.h"

#include <cstdint>
#include <limits>

namespace Tarvik {

namespace {
// Digits are gathered as an unsigned magnitude against a limit chosen by the sign, which is
// applied last; read_int32 then clamps the 64-bit result once more.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

int64_t read_int64(const std::string& text) {
  // Written out rather than strtoll, so that the host's locale plays no part.
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, so the next step cannot pass limit: for 9223372036854775807,
    // magnitude 922337203685477580 accepts a final digit 7, while 8 lowers the quotient to
    // 922337203685477579 and clamps.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  // 2^63 has no positive int64_t counterpart, so the minimum is returned directly instead of by
  // negation.
  return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                          : -static_cast<int64_t>(magnitude);
}

int32_t read_int32(const std::string& text) {
  const int64_t value = read_int64(text);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace Tarvik
