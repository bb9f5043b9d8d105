// The printer: signed and unsigned integers, six-decimal doubles whatever the locale, string
// escapes, compact containers, and failure below a container.
#include "json/json_printer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/json/json_test_util.h"
#include "tests/support/comma_locale.h"

namespace jsondoc {
namespace {

// The text is parsed and then printed, so a row covers the parser and the printer together.
struct PrintCase {
  std::string text;
  std::string printed;
};

// An ASSERT in a helper leaves the helper and not the test: a text that does not parse skips the
// remaining rows, but the calling test goes on.
void expect_prints(const std::vector<PrintCase>& cases) {
  for (const auto& c : cases) {
    Tree root(json_parse(ExactText(c.text).get()));
    ASSERT_NE(root, nullptr) << c.text;
    EXPECT_EQ(print(root.get()), c.printed) << c.text;
  }
}

// Kept in a function because two tests run these rows, one of them under a locale with a decimal
// comma. JSON has no infinity or NaN, so such values print as null. A negative double that rounds
// to zero keeps its minus, while the integer -0 prints as 0.
const std::vector<PrintCase>& number_cases() {
  static const std::vector<PrintCase> cases = {
      {"0", "0"},
      {"-0", "0"},
      {"4294967295", "4294967295"},
      {"4294967296", "4294967296"},
      {"2147483648", "2147483648"},
      {"-2147483648", "-2147483648"},
      {"-2147483649", "-2147483649"},
      {"9223372036854775808", "9223372036854775808"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"-18446744073709551615", "1"},  // wraps modulo 2^64
      {"1.5", "1.500000"},
      {"-2.5", "-2.500000"},
      {"1e2", "100.000000"},
      {"1e-7", "0.000000"},
      {"-1e-7", "-0.000000"},
      {"0.0000015", "0.000002"},
      {"123456.789", "123456.789000"},
      {"1e20", "100000000000000000000.000000"},
      {"1e999", "null"},
      {"-1e999", "null"},
      {"0e999", "null"},
  };
  return cases;
}

TEST(JsonPrinter, NumbersPrintByTheirSignAndInFixedNotation) { expect_prints(number_cases()); }

// The same 64 bits print in two ways, and number_sign decides: -1 selects the signed reading,
// while 1 and 0 select the unsigned one.
TEST(JsonPrinter, NodeIntegersPrintAccordingToTheirSignFlag) {
  Tree all_bits(json_create_int(-1));
  EXPECT_EQ(print(all_bits.get()), "-1");
  all_bits->number_sign = 1;
  EXPECT_EQ(print(all_bits.get()), "18446744073709551615");
  // 0 is what a new node carries, so an integer node filled in by hand prints as unsigned unless
  // its sign is set.
  all_bits->number_sign = 0;
  EXPECT_EQ(print(all_bits.get()), "18446744073709551615");
  // The size of this value, 2^63, does not fit int64_t, so the digits cannot come from a plain
  // signed negation.
  Tree smallest(json_create_int(INT64_MIN));
  EXPECT_EQ(print(smallest.get()), "-9223372036854775808");
  Tree positive(json_create_int(4294967296));
  EXPECT_EQ(print(positive.get()), "4294967296");
}

// 1e300 has 301 digits before the point, followed by the point and six decimals, which make the 7.
// The largest double has 309 digits and here a minus as well, 317 characters in all, so a fixed
// buffer must hold at least that.
TEST(JsonPrinter, LargeDoublePrintsEveryIntegerDigit) {
  Tree root(json_parse("1e300"));
  ASSERT_NE(root, nullptr);
  const std::string text = print(root.get());
  ASSERT_EQ(text.size(), 301u + 7u);
  EXPECT_EQ(text[0], '1');
  EXPECT_EQ(text.substr(301), ".000000");
  Tree largest(json_new_node());
  largest->value_type = JSON_DOUBLE;
  largest->double_value = -1.7976931348623157e308;
  EXPECT_EQ(print(largest.get()).size(), 1u + 309u + 7u);
}

// The text "%f" gives in the C locale, which std::to_chars gives whatever the locale.
std::string fixed6(double value) {
  // 400 bytes exceed the 317 characters of the longest result, so the conversion cannot run out of
  // room.
  char buffer[400];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  // std::to_chars writes no end mark; the length comes from the returned pointer.
  return std::string(buffer, result.ptr);
}

// The nodes are filled directly, so the parser's reading of numbers plays no part and a mismatch
// can come just from the printing.
TEST(JsonPrinter, DoublesPrintAsTheSixDecimalConversionDoes) {
  std::vector<double> values = {0.0, 5e-7, 4.9999999999999998e-7, 1e-6, 0.0078125, 0.0234375, 1.0078125,
                                0.5e-6 * 3, 999999.9999995, 4503599627370495.5, 4503599627370496.0,
                                9007199254740993.0, 1.8446744073709552e13, 1e300, 5e-324, 2.2250738585072014e-308};
  // Every binary exponent, with mantissas near and far from a tie in the seventh decimal.
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    // The mantissas are 1 and its next neighbour above, the last double below 2, and two in
    // between. ldexp places them at each exponent from the smallest subnormal to the largest
    // finite double.
    for (double mantissa : {1.0, 1.5, 1.0000000000000002, 1.9999999999999998, 1.2345678901234567}) {
      values.push_back(std::ldexp(mantissa, exponent));
    }
  }
  // Exact ties: odd multiples of 2^-7 to 2^-26, where the seventh decimal is a 5 followed by
  // zeros, or nearly.
  for (int shift = 7; shift <= 26; ++shift) {
    // 1/128 is 0.0078125, exactly halfway between two results of six decimals. Ties go to the even
    // digit, giving 0.007812, while 3/128 = 0.0234375 gives 0.023438.
    for (uint64_t odd = 1; odd < 4000; odd += 2) values.push_back(std::ldexp(static_cast<double>(odd), -shift));
  }
  // A fixed start makes the sequence the same in each run, so a failure can be repeated.
  uint64_t state = 14;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 24 bits divided by 2^24 give a fraction from 0 up to but not including 1. Times 24
    // and less 8 it becomes an exponent from -8 to below 16, so the sizes are spread evenly by
    // magnitude and not crowded at the large end.
    values.push_back(std::pow(10.0, static_cast<double>(state >> 40) / (1 << 24) * 24 - 8));
  }
  for (const double magnitude : values) {
    // The negative round also covers minus zero, which must print with its sign.
    for (const double value : {magnitude, -magnitude}) {
      Tree node(json_new_node());
      node->value_type = JSON_DOUBLE;
      node->double_value = value;
      // Stops at the first mismatch rather than reporting thousands, and hexfloat names the exact
      // double that failed.
      ASSERT_EQ(print(node.get()), fixed6(value)) << std::hexfloat << value;
    }
  }
}

// Printed JSON must use a decimal point even when the C library formats with a comma.
TEST(JsonPrinter, NumbersIgnoreTheHostLocale) {
  tarvik_test::CommaLocale comma;
  // Where the C locale could not be set the probe is skipped and the rows still run.
  if (comma.c_locale_set()) {
    char probe[16];
    // Confirms that the locale really affects printf-style output; without this the test could
    // pass while proving nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale does not use a decimal comma";
  }
  expect_prints(number_cases());
  // Inside a container a decimal comma would also read as a separator and change the number of
  // elements.
  expect_prints({{"[1.5,{\"k\":-0.25}]", "[1.500000,{\"k\":-0.250000}]"}});
}

TEST(JsonPrinter, StringsEscapeQuotesBackslashesAndControlBytes) {
  struct Case {
    std::string value;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"\t\x01\x1F/\"\xC3\xA9", "\"\\t\\u0001\\u001f/\\\"\xC3\xA9\""},
      {"\b\f\n\r\\", "\"\\b\\f\\n\\r\\\\\""},
      {"\x7F\xFF plain", "\"\x7F\xFF plain\""},
      {"\x10\x1b", "\"\\u0010\\u001b\""},
  };
  for (const auto& c : cases) {
    PrintedText text(json_print_string(c.value.c_str()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), c.printed);
  }
  // A null string prints as empty text without quotes, unlike the empty string, which prints as
  // two quotes.
  PrintedText empty(json_print_string(nullptr));
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty.get(), "");
}

// Blanks from the source disappear, repeated members stay in order, and keys go through the same
// escaping as strings.
TEST(JsonPrinter, ContainersPrintCompact) {
  expect_prints({
      {R"( { "a" : [ 1 , 2 ] , "b" : { } } )", R"({"a":[1,2],"b":{}})"},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {R"({"a":1,"a":"x"})", R"({"a":1,"a":"x"})"},
      {R"({"k\"ey":"\u0001"})", R"({"k\"ey":"\u0001"})"},
      {"[true,false,null,[[]],{\"\":\"\"}]", "[true,false,null,[[]],{\"\":\"\"}]"},
  });
}

// A node that cannot be printed makes the whole result null instead of leaving a gap in the text.
TEST(JsonPrinter, UnknownKindFailsTheWholePrint) {
  EXPECT_EQ(json_print_value(nullptr), nullptr);
  for (const char* text : {"[1,[2,3]]", "{\"a\":{\"b\":3}}"}) {
    Tree root(json_parse(text));
    ASSERT_NE(root, nullptr);
    // In the array the inner container is the second child, after the 1; in the object it is the
    // only member.
    JsonNode* inner = root->first_child->next_sibling != nullptr ? root->first_child->next_sibling
                                                                 : root->first_child;
    // Damages the 2 in the array and the 3 in the object, one level below the root, so the failure
    // has to travel up through two containers.
    inner->first_child->value_type = 99;
    // Under the address sanitizer this also shows that the pieces printed so far are freed.
    EXPECT_EQ(json_print_value(root.get()), nullptr) << text;
  }
  Tree flagged(json_parse("[1]"));
  // The flag shares the field with the kind, so the printer must mask it before choosing how to
  // print.
  flagged->value_type |= JSON_REFERENCE;
  EXPECT_EQ(print(flagged.get()), "[1]");
  // Cleared before the tree is released: a node still marked as a reference would not have its
  // children freed with it.
  flagged->value_type &= ~JSON_REFERENCE;
}

// The first print may differ from the source, since 1e999 becomes null and -1e-9 becomes
// -0.000000. From then on, parsing and printing must give the same text again.
TEST(JsonPrinter, PrintedTextParsesBackToTheSameText) {
  const std::vector<std::string> texts = {
      R"({"id":18446744073709551615,"n":-9223372036854775808,"d":-0.5,"s":"\u00e9\ud83d\ude00\n"})",
      R"([1e999,0e999,-1e-9,{"":[]}])",
      "[\"\x01\x7F\"]",
  };
  for (const auto& text : texts) {
    Tree first(json_parse(text.c_str()));
    ASSERT_NE(first, nullptr) << text;
    const std::string printed = print(first.get());
    Tree second(json_parse(printed.c_str()));
    ASSERT_NE(second, nullptr) << printed;
    EXPECT_EQ(print(second.get()), printed);
  }
}

}  // namespace
}  // namespace jsondoc
