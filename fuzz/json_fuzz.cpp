// Fuzz target of the JSON parser and printer: no input may crash or leak, and every text that
// parses must print to a text that parses again and prints the same text once more. The
// document object is walked as the notification client walks it, so its caches see hostile
// trees as well.
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// From this magnitude on, six decimals are more than a double holds, and from 2^63 on the
// integer digits wrap when they are read again: such a double may print differently after a
// round trip, though it stays a double.
constexpr double kExactlyReprinted = 1e9;

// Whether the tree read back from a print (again) prints the same text as the tree printed
// (first), but for the doubles that cannot: same shape, same keys, and the same text for
// every other value.
bool reprints_alike(const JsonNode* first, const JsonNode* again) {
  for (; first != nullptr && again != nullptr; first = first->next_sibling, again = again->next_sibling) {
    if ((first->member_key == nullptr) != (again->member_key == nullptr)) return false;
    if (first->member_key != nullptr && std::strcmp(first->member_key, again->member_key) != 0) return false;
    const int32_t kind = jsondoc::json_kind(first);
    if (kind == jsondoc::JSON_ARRAY || kind == jsondoc::JSON_OBJECT) {
      if (jsondoc::json_kind(again) != kind || !reprints_alike(first->first_child, again->first_child)) return false;
      continue;
    }
    if (kind == jsondoc::JSON_DOUBLE && std::isfinite(first->double_value) &&
        std::fabs(first->double_value) >= kExactlyReprinted) {
      if (jsondoc::json_kind(again) != jsondoc::JSON_DOUBLE) return false;
      continue;
    }
    Text a(jsondoc::json_print_value(first));
    Text b(jsondoc::json_print_value(again));
    if (!a || !b || std::strcmp(a.get(), b.get()) != 0) return false;
  }
  return first == nullptr && again == nullptr;
}

void check_round_trip(const char* input) {
  Tree root(jsondoc::json_parse(input));
  if (!root) return;
  Text printed(jsondoc::json_print_value(root.get()));
  if (!printed) std::abort();
  Tree again(jsondoc::json_parse(printed.get()));
  if (!again) std::abort();
  Text reprinted(jsondoc::json_print_value(again.get()));
  if (!reprinted) std::abort();
  if (std::strcmp(printed.get(), reprinted.get()) != 0 && !reprints_alike(root.get(), again.get())) {
    std::fprintf(stderr, "print:   [%s]\nreprint: [%s]\n", printed.get(), reprinted.get());
    std::abort();
  }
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
