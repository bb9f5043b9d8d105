// Quoting texts as JSON strings for assembled JSON text.
#include "json/json_quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jsondoc {
namespace {

TEST(JsonQuoteTest, EscapesWhatJsonRequiresAndKeepsEverythingElse) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"Abc123", "\"Abc123\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"/\x7f\xc3\xa9", "\"/\x7f\xc3\xa9\""},
  };
  // The quotes around the text are part of the result, so an empty text gives two quotes.
  for (const Case& c : cases) EXPECT_EQ(json_quote(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace jsondoc
