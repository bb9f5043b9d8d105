// Leading decimal integers of texts.
#include "client/core/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace Tarvik {
namespace {

// Runs one table of texts through both readers. Leading blanks and one sign are accepted, reading
// stops at the first character that is no digit, and a text without a leading number gives 0.
// Out-of-range values clamp per width: 2147483648 stays whole in 64 bits but becomes 2147483647 in
// 32.
TEST(NumberTextTest, ReadsTheLeadingIntegerClampedToItsRange) {
  struct Case {
    std::string text;
    int64_t as_int64;
    int32_t as_int32;
  };
  const int64_t max64 = std::numeric_limits<int64_t>::max();
  const int64_t min64 = std::numeric_limits<int64_t>::min();
  // The 32-bit minimum is written as -2147483647 - 1 because 2147483648 does not fit an int.
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"42", 42, 42},
      {" \t\n42", 42, 42},
      {"+7", 7, 7},
      {"-13", -13, -13},
      {"12abc", 12, 12},
      {"- 5", 0, 0},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", 2147483648LL, 2147483647},
      {"-2147483649", -2147483649LL, -2147483647 - 1},
      {"9223372036854775807", max64, 2147483647},
      {"9223372036854775808", max64, 2147483647},
      {"-9223372036854775808", min64, -2147483647 - 1},
      {"-99999999999999999999999", min64, -2147483647 - 1},
      {"1.5", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_int64(c.text), c.as_int64) << "'" << c.text << "'";
    EXPECT_EQ(read_int32(c.text), c.as_int32) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace Tarvik
