// Fuzz target of the JSON parser and printer: no input may crash or leak, and every text that
// parses must print to a text that parses again. The document object is walked as the
// notification client walks it, so its caches see hostile trees as well.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "json/json_document.h"
#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_printer.h"

namespace {

using jsondoc::JsonNode;

struct TreeDeleter {
  void operator()(JsonNode* node) const { jsondoc::json_delete(node); }
};
using Tree = std::unique_ptr<JsonNode, TreeDeleter>;

struct TextDeleter {
  void operator()(char* text) const { jsondoc::json_free(text); }
};
using Text = std::unique_ptr<char, TextDeleter>;

void check_round_trip(const char* input) {
  Tree root(jsondoc::json_parse(input));
  if (!root) return;
  Text printed(jsondoc::json_print_value(root.get()));
  if (!printed) std::abort();
  Tree again(jsondoc::json_parse(printed.get()));
  if (!again) std::abort();
  Text reprinted(jsondoc::json_print_value(again.get()));
  if (!reprinted) std::abort();
}

void walk_document(const std::string& input) {
  jsondoc::JsonDocument document(input);
  std::string key;
  int64_t wide = 0;
  int32_t narrow = 0;
  std::string text;
  while (document.NextKey(key)) {
    document.Get(key, wide);
    document.Get(key, narrow);
    document.Get(key, text);
    jsondoc::JsonDocument& child = document[key];
    child.ToString();
    child[0u].ToString();
  }
  const int32_t size = document.GetArraySize();
  for (int32_t i = 0; i < size && i < 8; ++i) document[static_cast<uint32_t>(i)].ToString();
  if (size > 0) document.Delete(0);
  document["id"].ToString();
  document.Replace("id", -1);
  document.Add("k", input.substr(0, 16));
  document.ToString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the terminating NUL is caught.
  std::unique_ptr<char[]> input(new char[size + 1]);
  std::memcpy(input.get(), data, size);
  input[size] = '\0';
  check_round_trip(input.get());
  walk_document(std::string(input.get()));
  return 0;
}
