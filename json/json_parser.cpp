// The JSON parser. Numbers are read without the C library's conversions, so the host's
// locale cannot change what a number means, and all wrapping arithmetic is done on unsigned
// types, where it is defined. Strings are scanned with byte tables and copied in runs; the
// text's length is not known, so no scan reads ahead of a byte it has not yet checked.
#include "json/json_parser.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace jsondoc {

thread_local const char* json_error_pos = nullptr;

namespace {

// A set of bytes, looked up by the byte's value.
struct ByteSet {
  bool has[256];
};

constexpr ByteSet byte_set(const char* members, bool with_nul) {
  ByteSet set{};
  for (const char* m = members; *m != '\0'; ++m) set.has[static_cast<unsigned char>(*m)] = true;
  set.has[0] = with_nul;
  return set;
}

// Where the measure of a string stops: the quote, the backslash and the end of the text.
constexpr ByteSet kMeasureStops = byte_set("\"\\", true);
// Where a run of plain bytes of the copy stops: the quote and the backslash.
constexpr ByteSet kCopyStops = byte_set("\"\\", false);

inline bool in(const ByteSet& set, char byte) { return set.has[static_cast<unsigned char>(byte)]; }

// 10 to the power n, an integer: correctly rounded from 1e-323 to 1e308, 0 below and infinity
// above, as the exact power rounds. std::pow is only as close as each C library makes it (the
// Windows runtime's is off by many units in the last place), so the powers are read from text
// with std::from_chars, which rounds correctly on every platform.
double power_of_ten(double n) {
  constexpr int kLowest = -323;
  constexpr int kHighest = 308;
  static const std::array<double, kHighest - kLowest + 1> powers = [] {
    std::array<double, kHighest - kLowest + 1> table{};
    for (int i = kLowest; i <= kHighest; ++i) {
      const std::string text = "1e" + std::to_string(i);
      std::from_chars(text.data(), text.data() + text.size(), table[static_cast<size_t>(i - kLowest)]);
    }
    return table;
  }();
  if (n < kLowest) return 0.0;
  if (n > kHighest) return std::numeric_limits<double>::infinity();
  return powers[static_cast<size_t>(n - kLowest)];
}

// Every byte from 0x01 to 0x20 counts as whitespace. A null position stays null.
inline const char* skip_whitespace(const char* p) {
  if (p == nullptr) return nullptr;
  while (static_cast<unsigned char>(*p - 1) < 0x20) ++p;
  return p;
}

const char* fail_at(const char* p) {
  json_error_pos = p;
  return nullptr;
}

inline bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the four characters of a \u escape as a hexadecimal conversion of width
// four reads them: a "0x" or "0X" prefix counts within the four, then the leading hexadecimal
// digits; 0 when the first character is no digit, which makes the escape write nothing.
uint32_t read_hex4(const char* p) {
  uint32_t value = 0;
  int i = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') ? 2 : 0;
  for (; i < 4; ++i) {
    int digit = hex_value(p[i]);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// A double truncated toward zero; -2^63 when it is outside the signed 64-bit range or NaN.
int64_t truncate_to_int64(double value) {
  constexpr double two_63 = 9223372036854775808.0;
  if (!(value >= -two_63 && value < two_63)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// Writes code_point in UTF-8 at out when it fits before limit; gives the new end.
char* put_utf8(char* out, const char* limit, uint32_t code_point) {
  unsigned char bytes[4];
  size_t count;
  if (code_point < 0x80) {
    bytes[0] = static_cast<unsigned char>(code_point);
    count = 1;
  } else if (code_point < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (code_point >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    count = 2;
  } else if (code_point < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (code_point >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | (code_point >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    count = 4;
  }
  // The measure bounds every escape's output; this keeps the copy inside it regardless.
  if (count > static_cast<size_t>(limit - out)) return out;
  std::memcpy(out, bytes, count);
  return out + count;
}

}  // namespace

JsonNode* json_parse(const char* text) {
  JsonNode* root = json_new_node();
  json_error_pos = nullptr;
  if (root == nullptr) return nullptr;
  if (json_parse_value(root, skip_whitespace(text), 0) == nullptr) {
    json_delete(root);
    return nullptr;
  }
  return root;
}

const char* json_parse_value(JsonNode* node, const char* position, int depth) {
  const char* p = position;
  if (p == nullptr) return nullptr;
  // The first byte tells every kind apart, so it decides before any literal is compared.
  // Each byte of a literal is looked at only once the byte before it matched, so the end of
  // the text is never passed.
  switch (*p) {
    case 'n':
      if (p[1] == 'u' && p[2] == 'l' && p[3] == 'l') {
        node->value_type = JSON_NULL;
        return p + 4;
      }
      break;
    case 'f':
      if (p[1] == 'a' && p[2] == 'l' && p[3] == 's' && p[4] == 'e') {
        node->value_type = JSON_FALSE;
        return p + 5;
      }
      break;
    case 't':
      if (p[1] == 'r' && p[2] == 'u' && p[3] == 'e') {
        node->value_type = JSON_TRUE;
        node->int_value = 1;
        return p + 4;
      }
      break;
    case '"': return json_parse_string(node, p);
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return json_parse_number(node, p);
    case '[': return json_parse_array(node, p, depth);
    case '{': return json_parse_object(node, p, depth);
    default: break;
  }
  return fail_at(p);
}

const char* json_parse_number(JsonNode* node, const char* position) {
  const char* p = position;
  int32_t sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  }
  if (*p == '0') ++p;
  uint64_t n = 0;
  double d = 0.0;
  if (*p >= '1' && *p <= '9') {
    while (is_digit(*p)) n = n * 10 + static_cast<uint64_t>(*p++ - '0');
    d = static_cast<double>(static_cast<int64_t>(n));
  }
  double scale = 0.0;
  if (*p == '.' && is_digit(p[1])) {
    ++p;
    const char* const fraction = p;
    // While d holds an integer below 2^53, d * 10 + digit is exact in a double: an integer
    // accumulator gives the same bits without a floating-point step per digit. Above
    // safe, the next step could pass 2^53, and the doubles take over.
    constexpr uint64_t two_53 = uint64_t{1} << 53;
    constexpr uint64_t safe = (two_53 - 10) / 10;
    if (n < two_53) {
      uint64_t exact = n;
      while (exact <= safe && is_digit(*p)) exact = exact * 10 + static_cast<uint64_t>(*p++ - '0');
      d = static_cast<double>(exact);
    }
    while (is_digit(*p)) d = d * 10.0 + static_cast<double>(*p++ - '0');
    scale = -static_cast<double>(p - fraction);
  }
  int32_t exponent_sign = 1;
  uint32_t e = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+') {
      ++p;
    } else if (*p == '-') {
      exponent_sign = -1;
      ++p;
    }
    while (is_digit(*p)) e = e * 10 + static_cast<uint32_t>(*p++ - '0');
  }
  const int32_t exponent = static_cast<int32_t>(e);
  node->number_sign = sign;
  if (scale == 0.0 && exponent == 0) {
    const uint64_t bits = sign < 0 ? 0 - n : n;
    node->value_type = JSON_INT;
    node->int_value = static_cast<int64_t>(bits);
    node->double_value = static_cast<double>(node->int_value);
  } else {
    const double power =
        static_cast<double>(static_cast<int64_t>(exponent_sign) * exponent) + scale;
    node->value_type = JSON_DOUBLE;
    node->double_value = power_of_ten(power) * (static_cast<double>(sign) * d);
    node->int_value = truncate_to_int64(node->double_value);
  }
  return p;
}

const char* json_parse_string(JsonNode* node, const char* position) {
  if (*position != '"') return fail_at(position);
  const char* const start = position + 1;

  // Measure: one per byte, one per backslash pair. A backslash just before the NUL ends the
  // string there; it is never paired with the NUL and not counted.
  const char* p = start;
  size_t pairs = 0;
  size_t trailing_backslash = 0;
  for (;;) {
    while (!in(kMeasureStops, *p)) ++p;
    if (*p != '\\') break;
    if (p[1] == '\0') {
      ++p;
      trailing_backslash = 1;
      break;
    }
    p += 2;
    ++pairs;
  }
  const char* const end = p;  // the closing quote or the NUL
  const size_t count = static_cast<size_t>(end - start) - pairs - trailing_backslash;

  char* copy = static_cast<char*>(json_malloc(count + 1));
  if (copy == nullptr) return nullptr;
  char* out = copy;
  const char* const limit = copy + count;
  const char* q = start;

  if (pairs == 0) {
    // No escape: the string is its bytes, a trailing backslash left out.
    std::memcpy(copy, start, count);
    out += count;
    q = end;
  }

  // Copy; nothing at or past end is read. An escape cut short by the end of the string
  // (a trailing backslash, a \u with fewer than four characters left) writes nothing and
  // ends the string. A plain quote ends it as well: the four characters of a \u escape can
  // take the backslash that the measure paired with that quote.
  while (q < end && out < limit) {
    const char* const run = q;
    while (q < end && !in(kCopyStops, *q)) ++q;
    size_t length = static_cast<size_t>(q - run);
    if (length > static_cast<size_t>(limit - out)) {
      length = static_cast<size_t>(limit - out);
      q = run + length;
    }
    std::memcpy(out, run, length);
    out += length;
    if (q >= end || out >= limit || *q == '"') break;
    if (end - q < 2) break;
    const char escape = q[1];
    q += 2;
    switch (escape) {
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      case 'u': {
        if (end - q < 4) {
          q = end;
          break;
        }
        uint32_t u = read_hex4(q);
        q += 4;
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (end - q >= 2 && q[0] == '\\' && q[1] == 'u') {
            if (end - q < 6) {
              q = end;
              break;
            }
            const uint32_t low = read_hex4(q + 2);
            q += 6;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              out = put_utf8(out, limit, 0x10000 + ((u - 0xD800) * 0x400) + (low - 0xDC00));
            }
          }
          break;
        }
        if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) break;
        out = put_utf8(out, limit, u);
        break;
      }
      default: *out++ = escape; break;
    }
  }
  *out = '\0';

  node->value_type = JSON_STRING;
  node->string_value = copy;
  const char* const stop = q < end && *q == '"' ? q : end;
  return *stop == '"' ? stop + 1 : stop;
}

const char* json_parse_array(JsonNode* node, const char* position, int depth) {
  const char* p = position;
  if (*p != '[') return fail_at(p);
  if (depth >= json_max_depth) return fail_at(p);
  node->value_type = JSON_ARRAY;
  p = skip_whitespace(p + 1);
  if (*p == ']') return p + 1;

  JsonNode* child = json_new_node();
  if (child == nullptr) return nullptr;
  node->first_child = child;
  p = skip_whitespace(json_parse_value(child, p, depth + 1));
  while (p != nullptr && *p == ',') {
    JsonNode* next = json_new_node();
    if (next == nullptr) return nullptr;
    child->next_sibling = next;
    next->prev_sibling = child;
    child = next;
    p = skip_whitespace(json_parse_value(child, skip_whitespace(p + 1), depth + 1));
  }
  if (p == nullptr) return nullptr;
  if (*p == ']') return p + 1;
  return fail_at(p);
}

namespace {

// Reads one member, "key" : value, into member; gives the position after the value and the
// whitespace that follows it, or null.
const char* parse_member(JsonNode* member, const char* position, int depth) {
  const char* p = json_parse_string(member, skip_whitespace(position));
  if (p == nullptr) return nullptr;
  member->member_key = member->string_value;
  member->string_value = nullptr;
  p = skip_whitespace(p);
  if (*p != ':') return fail_at(p);
  return skip_whitespace(json_parse_value(member, skip_whitespace(p + 1), depth + 1));
}

}  // namespace

const char* json_parse_object(JsonNode* node, const char* position, int depth) {
  const char* p = position;
  if (*p != '{') return fail_at(p);
  if (depth >= json_max_depth) return fail_at(p);
  node->value_type = JSON_OBJECT;
  p = skip_whitespace(p + 1);
  if (*p == '}') return p + 1;

  JsonNode* member = json_new_node();
  if (member == nullptr) return nullptr;
  node->first_child = member;
  p = parse_member(member, p, depth);
  while (p != nullptr && *p == ',') {
    JsonNode* next = json_new_node();
    if (next == nullptr) return nullptr;
    member->next_sibling = next;
    next->prev_sibling = member;
    member = next;
    p = parse_member(member, skip_whitespace(p + 1), depth);
  }
  if (p == nullptr) return nullptr;
  if (*p == '}') return p + 1;
  return fail_at(p);
}

}  // namespace jsondoc
