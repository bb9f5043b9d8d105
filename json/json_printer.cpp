// The JSON printer. Each container prints its children into separate texts first and then
// makes one allocation for its own text. Every text travels with its length, so no text is
// measured twice. Numbers print the same whatever locale the host has set: integers through
// std::to_chars, and doubles by exact integer arithmetic on their binary form (std::to_chars
// for the rare ones too large for it).
#include "json/json_printer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace jsondoc {

namespace {

// One printed text with its length.
struct Piece {
  char* text;
  size_t length;
};

char* copy_text(const char* text, size_t length, size_t* out_length) {
  char* copy = static_cast<char*>(json_malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  *out_length = length;
  return copy;
}

template <size_t size>
char* print_literal(const char (&word)[size], size_t* length) {
  return copy_text(word, size - 1, length);
}

char* print_int(const JsonNode* node, size_t* length) {
  char buffer[32];
  std::to_chars_result result;
  if (node->number_sign == -1) {
    result = std::to_chars(buffer, buffer + sizeof buffer, node->int_value);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(node->int_value));
  }
  return copy_text(buffer, static_cast<size_t>(result.ptr - buffer), length);
}

// "00" to "99", so the decimals are written two at a time.
struct DigitPairs {
  char text[200];
};

constexpr DigitPairs digit_pairs() {
  DigitPairs pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs.text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

constexpr DigitPairs kDigitPairs = digit_pairs();

// Writes value in fixed notation with six decimals at out, as "%f" does: the exact binary
// value rounded to the nearest millionth, a tie to the even one. Gives the end, or null when
// the value is 2^52 or more in magnitude, which this arithmetic does not cover.
char* put_fixed6(char* out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int shift;  // value = mantissa / 2^shift
  if (biased == 0) {
    shift = 1074;
  } else {
    mantissa |= uint64_t{1} << 52;
    shift = 1075 - biased;
  }
  if (shift <= 0) return nullptr;
  // mantissa * 10^6 < 2^73, so any shift above 74 leaves less than half a millionth.
  unsigned __int128 millionths = 0;
  if (shift <= 74) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
    const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    millionths = scaled >> shift;
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
  }
  // Below 2^52 the integer part fits 64 bits; the count of millionths mostly does too, and
  // 64-bit division is much cheaper.
  uint64_t whole;
  uint32_t fraction;
  if ((millionths >> 64) == 0) {
    const uint64_t narrow = static_cast<uint64_t>(millionths);
    whole = narrow / 1000000;
    fraction = static_cast<uint32_t>(narrow % 1000000);
  } else {
    whole = static_cast<uint64_t>(millionths / 1000000);
    fraction = static_cast<uint32_t>(millionths % 1000000);
  }
  if ((bits >> 63) != 0) *out++ = '-';
  out = std::to_chars(out, out + 20, whole).ptr;
  *out++ = '.';
  for (int i = 4; i >= 0; i -= 2) {
    std::memcpy(out + i, kDigitPairs.text + 2 * (fraction % 100), 2);
    fraction /= 100;
  }
  return out + 6;
}

char* print_double(double value, size_t* length) {
  // JSON has no infinity or NaN; null keeps the text valid.
  if (!std::isfinite(value)) return print_literal("null", length);
  // The largest finite double has 309 integer digits; with sign, point and six decimals
  // the text stays well inside this.
  char buffer[400];
  char* end = put_fixed6(buffer, value);
  if (end == nullptr) {
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return nullptr;
    end = result.ptr;
  }
  return copy_text(buffer, static_cast<size_t>(end - buffer), length);
}

// The printed size of each byte in a string: 1 for a byte printed as it is, 2 for a short
// escape, 6 for \u00XX.
struct EscapeSizes {
  unsigned char of[256];
};

constexpr EscapeSizes escape_sizes() {
  EscapeSizes sizes{};
  for (int byte = 0; byte < 256; ++byte) sizes.of[byte] = byte < 0x20 ? 6 : 1;
  for (const char* escaped = "\"\\\b\f\n\r\t"; *escaped != '\0'; ++escaped) {
    sizes.of[static_cast<unsigned char>(*escaped)] = 2;
  }
  return sizes;
}

constexpr EscapeSizes kEscapeSizes = escape_sizes();

// Whether any of the eight bytes of word needs an escape: one below 0x20, a quote or a
// backslash (the usual tests for a zero byte, applied to word and to word xor the byte).
inline bool needs_escape(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101u;
  constexpr uint64_t highs = 0x8080808080808080u;
  const uint64_t quote = word ^ (ones * '"');
  const uint64_t backslash = word ^ (ones * '\\');
  const uint64_t found = ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
  return (found & highs) != 0;
}

inline uint64_t load_word(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The number of bytes that the escapes of bytes[0, size) add to it.
size_t escape_growth(const unsigned char* bytes, size_t size) {
  size_t growth = 0;
  size_t i = 0;
  for (; size - i >= 8; i += 8) {
    if (!needs_escape(load_word(bytes + i))) continue;
    for (size_t j = i; j < i + 8; ++j) growth += kEscapeSizes.of[bytes[j]] - 1u;
  }
  for (; i < size; ++i) growth += kEscapeSizes.of[bytes[i]] - 1u;
  return growth;
}

// Writes bytes[0, size) escaped at out, runs of plain bytes copied whole; gives the end.
char* put_escaped(char* out, const unsigned char* bytes, size_t size) {
  static const char hex[] = "0123456789abcdef";
  size_t run = 0;
  size_t i = 0;
  while (i < size) {
    if (size - i >= 8 && !needs_escape(load_word(bytes + i))) {
      i += 8;
      continue;
    }
    const unsigned char byte = bytes[i];
    if (kEscapeSizes.of[byte] == 1) {
      ++i;
      continue;
    }
    std::memcpy(out, bytes + run, i - run);
    out += i - run;
    *out++ = '\\';
    switch (byte) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 0x0F];
        break;
    }
    run = ++i;
  }
  std::memcpy(out, bytes + run, size - run);
  return out + (size - run);
}

char* print_string(const char* text, size_t* length) {
  if (text == nullptr) return print_literal("", length);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t size = std::strlen(text);
  const size_t growth = escape_growth(bytes, size);
  // Two quotes and the NUL.
  char* result = static_cast<char*>(json_malloc(size + growth + 3));
  if (result == nullptr) return nullptr;
  char* out = result;
  *out++ = '"';
  if (growth == 0) {
    std::memcpy(out, text, size);
    out += size;
  } else {
    out = put_escaped(out, bytes, size);
  }
  *out++ = '"';
  *out = '\0';
  *length = static_cast<size_t>(out - result);
  return result;
}

char* print_value(const JsonNode* node, size_t* length);

// Frees the first count texts of pieces and the array itself.
void free_pieces(Piece* pieces, size_t count) {
  for (size_t i = 0; i < count; ++i) json_free(pieces[i].text);
  json_free(pieces);
}

// Appends a printed piece at out and frees it; returns the position after it.
char* put(char* out, const Piece& piece) {
  std::memcpy(out, piece.text, piece.length);
  json_free(piece.text);
  return out + piece.length;
}

size_t count_children(const JsonNode* node) {
  size_t count = 0;
  for (const JsonNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    ++count;
  }
  return count;
}

char* print_array(const JsonNode* node, size_t* length) {
  const size_t count = count_children(node);
  Piece* pieces = static_cast<Piece*>(json_malloc((count > 0 ? count : 1) * sizeof(Piece)));
  if (pieces == nullptr) return nullptr;
  size_t size = 2;
  size_t made = 0;
  for (const JsonNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    Piece& piece = pieces[made];
    piece.text = print_value(child, &piece.length);
    if (piece.text == nullptr) {
      free_pieces(pieces, made);
      return nullptr;
    }
    size += piece.length + 1;
    ++made;
  }
  char* result = static_cast<char*>(json_malloc(size + 1));
  if (result == nullptr) {
    free_pieces(pieces, made);
    return nullptr;
  }
  char* out = result;
  *out++ = '[';
  for (size_t i = 0; i < made; ++i) {
    if (i > 0) *out++ = ',';
    out = put(out, pieces[i]);
  }
  *out++ = ']';
  *out = '\0';
  json_free(pieces);
  *length = static_cast<size_t>(out - result);
  return result;
}

char* print_object(const JsonNode* node, size_t* length) {
  const size_t count = count_children(node);
  // Key and value texts alternate: pieces[2i] is a key, pieces[2i + 1] its value.
  Piece* pieces = static_cast<Piece*>(json_malloc((count > 0 ? 2 * count : 1) * sizeof(Piece)));
  if (pieces == nullptr) return nullptr;
  size_t size = 2;
  size_t made = 0;
  for (const JsonNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    Piece& key = pieces[made];
    key.text = print_string(child->member_key, &key.length);
    if (key.text == nullptr) {
      free_pieces(pieces, made);
      return nullptr;
    }
    ++made;
    Piece& value = pieces[made];
    value.text = print_value(child, &value.length);
    if (value.text == nullptr) {
      free_pieces(pieces, made);
      return nullptr;
    }
    ++made;
    size += key.length + value.length + 2;
  }
  char* result = static_cast<char*>(json_malloc(size + 1));
  if (result == nullptr) {
    free_pieces(pieces, made);
    return nullptr;
  }
  char* out = result;
  *out++ = '{';
  for (size_t i = 0; i < made; i += 2) {
    if (i > 0) *out++ = ',';
    out = put(out, pieces[i]);
    *out++ = ':';
    out = put(out, pieces[i + 1]);
  }
  *out++ = '}';
  *out = '\0';
  json_free(pieces);
  *length = static_cast<size_t>(out - result);
  return result;
}

char* print_value(const JsonNode* node, size_t* length) {
  if (node == nullptr) return nullptr;
  switch (json_kind(node)) {
    case JSON_FALSE: return print_literal("false", length);
    case JSON_TRUE: return print_literal("true", length);
    case JSON_NULL: return print_literal("null", length);
    case JSON_INT: return print_int(node, length);
    case JSON_DOUBLE: return print_double(node->double_value, length);
    case JSON_STRING: return print_string(node->string_value, length);
    case JSON_ARRAY: return print_array(node, length);
    case JSON_OBJECT: return print_object(node, length);
    default: return nullptr;
  }
}

}  // namespace

char* json_print_value(const JsonNode* node, size_t* length) {
  size_t ignored;
  return print_value(node, length != nullptr ? length : &ignored);
}

char* json_print_string(const char* text) {
  size_t length;
  return print_string(text, &length);
}

char* json_print_array(const JsonNode* node) {
  size_t length;
  return print_array(node, &length);
}

char* json_print_object(const JsonNode* node) {
  size_t length;
  return print_object(node, &length);
}

}  // namespace jsondoc
