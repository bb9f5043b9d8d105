// Percent-encoding of query values.
#include "client/sync/query_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarvik {
namespace {

// Compares encode_query_value with a table: letters, digits and - . _ ~ stay as they are, and the
// other bytes listed become % plus two upper-case hex digits, so \xC3\xA9 gives %C3%A9.
TEST(QueryTextTest, OnlyUnreservedCharactersPassUnchanged) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abcXYZ019", "abcXYZ019"},
      {"a-b.c_d~e", "a-b.c_d~e"},
      {"a&zvid=5", "a%26zvid%3D5"},
      {"a b+c", "a%20b%2Bc"},
      {"%", "%25"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const auto& [value, encoded] : cases) EXPECT_EQ(encode_query_value(value), encoded);
}

}  // namespace
}  // namespace Tarvik
