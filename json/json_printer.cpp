// The JSON printer. Each container prints its children into separate texts first and then
// makes one allocation for its own text. Numbers go through std::to_chars, which formats as
// the C locale does whatever locale the host has set.
#include "json/json_printer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace jsondoc {

namespace {

char* copy_text(const char* text, size_t length) {
  char* copy = static_cast<char*>(json_malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* print_literal(const char* word) { return copy_text(word, std::strlen(word)); }

char* print_int(const JsonNode* node) {
  char buffer[32];
  std::to_chars_result result;
  if (node->number_sign == -1) {
    result = std::to_chars(buffer, buffer + sizeof buffer, node->int_value);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(node->int_value));
  }
  return copy_text(buffer, static_cast<size_t>(result.ptr - buffer));
}

char* print_double(double value) {
  // JSON has no infinity or NaN; null keeps the text valid.
  if (!std::isfinite(value)) return print_literal("null");
  // The largest finite double has 309 integer digits; with sign, point and six decimals
  // the text stays well inside this.
  char buffer[400];
  std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return nullptr;
  return copy_text(buffer, static_cast<size_t>(result.ptr - buffer));
}

bool has_short_escape(unsigned char byte, char* letter) {
  switch (byte) {
    case '"': *letter = '"'; return true;
    case '\\': *letter = '\\'; return true;
    case '\b': *letter = 'b'; return true;
    case '\f': *letter = 'f'; return true;
    case '\n': *letter = 'n'; return true;
    case '\r': *letter = 'r'; return true;
    case '\t': *letter = 't'; return true;
    default: return false;
  }
}

// One printed child text with its length, measured once.
struct Piece {
  char* text;
  size_t length;
};

// Frees the first count texts of pieces and the array itself.
void free_pieces(Piece* pieces, size_t count) {
  for (size_t i = 0; i < count; ++i) json_free(pieces[i].text);
  json_free(pieces);
}

// Appends a printed piece at out; returns the position after it.
char* put(char* out, const Piece& piece) {
  std::memcpy(out, piece.text, piece.length);
  return out + piece.length;
}

size_t count_children(const JsonNode* node) {
  size_t count = 0;
  for (const JsonNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    ++count;
  }
  return count;
}

}  // namespace

char* json_print_string(const char* text) {
  if (text == nullptr) return print_literal("");
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t size = 0;
  char letter;
  for (const unsigned char* b = bytes; *b != 0; ++b) {
    if (has_short_escape(*b, &letter)) {
      size += 2;
    } else if (*b < 0x20) {
      size += 6;
    } else {
      size += 1;
    }
  }
  char* result = static_cast<char*>(json_malloc(size + 3));
  if (result == nullptr) return nullptr;
  static const char hex[] = "0123456789abcdef";
  char* out = result;
  *out++ = '"';
  for (const unsigned char* b = bytes; *b != 0; ++b) {
    if (has_short_escape(*b, &letter)) {
      *out++ = '\\';
      *out++ = letter;
    } else if (*b < 0x20) {
      *out++ = '\\';
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = hex[*b >> 4];
      *out++ = hex[*b & 0x0F];
    } else {
      *out++ = static_cast<char>(*b);
    }
  }
  *out++ = '"';
  *out = '\0';
  return result;
}

char* json_print_array(const JsonNode* node) {
  const size_t count = count_children(node);
  Piece* pieces = static_cast<Piece*>(json_malloc((count > 0 ? count : 1) * sizeof(Piece)));
  if (pieces == nullptr) return nullptr;
  size_t size = 2;
  size_t made = 0;
  for (const JsonNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    char* text = json_print_value(child);
    if (text == nullptr) {
      free_pieces(pieces, made);
      return nullptr;
    }
    pieces[made] = {text, std::strlen(text)};
    size += pieces[made++].length + 1;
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
  free_pieces(pieces, made);
  return result;
}

char* json_print_object(const JsonNode* node) {
  const size_t count = count_children(node);
  // Key and value texts alternate: pieces[2i] is a key, pieces[2i + 1] its value.
  Piece* pieces = static_cast<Piece*>(json_malloc((count > 0 ? 2 * count : 1) * sizeof(Piece)));
  if (pieces == nullptr) return nullptr;
  size_t size = 2;
  size_t made = 0;
  for (const JsonNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    char* key = json_print_string(child->member_key);
    if (key == nullptr) {
      free_pieces(pieces, made);
      return nullptr;
    }
    pieces[made] = {key, std::strlen(key)};
    size += pieces[made++].length;
    char* value = json_print_value(child);
    if (value == nullptr) {
      free_pieces(pieces, made);
      return nullptr;
    }
    pieces[made] = {value, std::strlen(value)};
    size += pieces[made++].length + 2;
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
  free_pieces(pieces, made);
  return result;
}

char* json_print_value(const JsonNode* node) {
  if (node == nullptr) return nullptr;
  switch (json_kind(node)) {
    case JSON_FALSE: return print_literal("false");
    case JSON_TRUE: return print_literal("true");
    case JSON_NULL: return print_literal("null");
    case JSON_INT: return print_int(node);
    case JSON_DOUBLE: return print_double(node->double_value);
    case JSON_STRING: return json_print_string(node->string_value);
    case JSON_ARRAY: return json_print_array(node);
    case JSON_OBJECT: return json_print_object(node);
    default: return nullptr;
  }
}

}  // namespace jsondoc
