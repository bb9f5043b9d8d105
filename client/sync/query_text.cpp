// Percent-encoding of query values.
#include "client/sync/query_text.h"

namespace Tarvik {

// Copies value byte by byte, writing each byte outside the unreserved set as a percent sign and
// two uppercase hex digits, so "a&b" becomes "a%26b".
std::string encode_query_value(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up would otherwise give kHex a negative index.
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace Tarvik
