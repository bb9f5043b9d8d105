// Helpers shared by the JSON library's tests.
#ifndef TARVIK_TESTS_JSON_JSON_TEST_UTIL_H
#define TARVIK_TESTS_JSON_JSON_TEST_UTIL_H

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

}  // namespace jsondoc

#endif
