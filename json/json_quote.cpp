// json_quote: the printer's string escaping, handed back as a std::string.
#include "json/json_quote.h"

#include <memory>
#include <new>

#include "json/json_node.h"
#include "json/json_printer.h"

namespace jsondoc {

std::string json_quote(const std::string& text) {
  std::unique_ptr<char, decltype(&json_free)> printed(json_print_string(text.c_str()), &json_free);
  if (!printed) throw std::bad_alloc();
  return std::string(printed.get());
}

}  // namespace jsondoc
