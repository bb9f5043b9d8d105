// Helpers shared by the JSON library's tests.
#ifndef TARVIK_TESTS_JSON_JSON_TEST_UTIL_H
#define TARVIK_TESTS_JSON_JSON_TEST_UTIL_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_printer.h"

namespace jsondoc {

// A text in a heap block of exactly its length plus the NUL, so that the address sanitizer
// reports any read past the NUL.
class ExactText {
 public:
  explicit ExactText(const std::string& text) : bytes_(new char[text.size() + 1]) {
    std::memcpy(bytes_.get(), text.data(), text.size());
    bytes_[text.size()] = '\0';
  }
  const char* get() const { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
};

struct TreeDeleter {
  void operator()(JsonNode* node) const { json_delete(node); }
};
using Tree = std::unique_ptr<JsonNode, TreeDeleter>;

struct TextDeleter {
  void operator()(char* text) const { json_free(text); }
};
using PrintedText = std::unique_ptr<char, TextDeleter>;

// The printed text of node; "<null>" when the print fails.
inline std::string print(const JsonNode* node) {
  PrintedText text(json_print_value(node));
  return text ? std::string(text.get()) : std::string("<null>");
}

// bytes with every byte outside printable ASCII, and the backslash, as \xHH.
inline std::string visible(const char* bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes); *b != 0; ++b) {
    if (*b >= 0x20 && *b < 0x7F && *b != '\\') {
      text += static_cast<char>(*b);
    } else {
      text += "\\x";
      text += hex[*b >> 4];
      text += hex[*b & 0x0F];
    }
  }
  return text;
}

// Every field of the tree at node (and its siblings), in order, exactly: kinds, keys, texts,
// the 64 bits and sign of integers, the bits of doubles (as hexadecimal floating point).
// A field that the kind leaves unset but that is set, and a broken back link, show as "!".
inline std::string describe(const JsonNode* node, const JsonNode* previous = nullptr) {
  std::string text;
  for (; node != nullptr; previous = node, node = node->next_sibling) {
    if (!text.empty()) text += ",";
    if (node->prev_sibling != previous) text += "!prev";
    if (node->member_key != nullptr) text += "\"" + visible(node->member_key) + "\":";
    const int32_t kind = json_kind(node);
    const bool number = kind == JSON_INT || kind == JSON_DOUBLE;
    const bool container = kind == JSON_ARRAY || kind == JSON_OBJECT;
    if (node->value_type != kind) text += "!reference";
    if (!number && node->number_sign != 0) text += "!sign";
    if (kind != JSON_STRING && node->string_value != nullptr) text += "!string";
    if (!container && node->first_child != nullptr) text += "!children";
    if (!number && kind != JSON_TRUE && node->int_value != 0) text += "!int";
    if (!number && node->double_value != 0.0) text += "!double";
    char number_text[96];
    switch (kind) {
      case JSON_FALSE: text += "false"; break;
      case JSON_TRUE: text += node->int_value == 1 ? "true" : "!true"; break;
      case JSON_NULL: text += "null"; break;
      case JSON_INT:
      case JSON_DOUBLE:
      {
        // A NaN is spelled here: C libraries differ in whether "%a" shows its sign.
        char value_text[48];
        if (std::isnan(node->double_value)) {
          std::snprintf(value_text, sizeof value_text, "%snan", std::signbit(node->double_value) ? "-" : "");
        } else {
          std::snprintf(value_text, sizeof value_text, "%a", node->double_value);
        }
        std::snprintf(number_text, sizeof number_text, "%s(%llu,%s,%d)", kind == JSON_INT ? "int" : "double",
                      static_cast<unsigned long long>(node->int_value), value_text, node->number_sign);
        text += number_text;
      }
        break;
      case JSON_STRING:
        text += node->string_value != nullptr ? "\"" + visible(node->string_value) + "\"" : "!text";
        break;
      case JSON_ARRAY: text += "[" + describe(node->first_child) + "]"; break;
      case JSON_OBJECT: text += "{" + describe(node->first_child) + "}"; break;
      default: text += "!kind"; break;
    }
  }
  return text;
}

}  // namespace jsondoc

#endif
