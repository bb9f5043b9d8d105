// The parser: exact 64-bit integers with their sign, doubles, escapes, the lenient texts,
// failure positions, the nesting limit and the per-thread error position.
#include "json/json_parser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/json/json_test_util.h"

namespace jsondoc {
namespace {

// The bits are kept unsigned so that one column covers both -2^63 and 2^64-1; the sign is checked
// separately.
struct IntCase {
  const char* text;
  uint64_t bits;
  int32_t sign;
  const char* rest;  // what json_parse_number leaves unread
};

// Digits accumulate modulo 2^64 and a minus then negates the result: 18446744073709551616 becomes
// 0, and -18446744073709551615 becomes 1 while its sign stays -1. A number remains an integer as
// long as it has no fraction digits and its exponent is zero or has no digits, so "1e0" and "1e"
// both give 1. One leading zero is passed over, so "012" is 12, but "00" ends after the first.
TEST(JsonParser, IntegersKeepAll64BitsAndTheirSign) {
  const std::vector<IntCase> cases = {
      {"0", 0, 1, ""},
      {"-0", 0, -1, ""},
      {"-", 0, -1, ""},
      {"012", 12, 1, ""},
      {"00", 0, 1, "0"},
      {"1.", 1, 1, "."},
      {"1.x", 1, 1, ".x"},
      {"1e0", 1, 1, ""},
      {"1E+0", 1, 1, ""},
      {"1e-0", 1, 1, ""},
      {"1e", 1, 1, ""},
      {"7,", 7, 1, ","},
      {"4294967295", 4294967295u, 1, ""},
      {"4294967296", 4294967296u, 1, ""},
      {"-4294967296", 0xFFFFFFFF00000000u, -1, ""},
      {"-2147483649", static_cast<uint64_t>(-2147483649LL), -1, ""},
      {"9223372036854775807", 0x7FFFFFFFFFFFFFFFu, 1, ""},
      {"9223372036854775808", 0x8000000000000000u, 1, ""},
      {"-9223372036854775808", 0x8000000000000000u, -1, ""},
      {"18446744073709551615", UINT64_MAX, 1, ""},
      {"-18446744073709551615", 1, -1, ""},
      {"18446744073709551616", 0, 1, ""},
      {"-1", UINT64_MAX, -1, ""},
  };
  for (const auto& c : cases) {
    // The text needs a name here because end points into its buffer and is read further down.
    ExactText text(c.text);
    // A new node has sign 0, so the 1 or -1 expected below has to come from the number parser.
    Tree node(json_new_node());
    const char* end = json_parse_number(node.get(), text.get());
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_STREQ(end, c.rest) << c.text;
    EXPECT_EQ(node->value_type, JSON_INT) << c.text;
    EXPECT_EQ(static_cast<uint64_t>(node->int_value), c.bits) << c.text;
    EXPECT_EQ(node->number_sign, c.sign) << c.text;
  }
}

// A parsed double also fills int_value; truncated is what that field must hold.
struct DoubleCase {
  const char* text;
  double value;  // NaN for a value that is not a number
  int64_t truncated;
};

// The integer beside a double is cut toward zero, so -2.5 gives -2 and -0.5 gives 0. Values
// outside the int64_t range, the infinities and NaN give INT64_MIN: 1e18 still fits, 1e19 does
// not. "0e999" is 0 times an infinite power, hence not a number.
TEST(JsonParser, FractionsAndExponentsMakeDoubles) {
  const std::vector<DoubleCase> cases = {
      {"1.0", 1.0, 1},
      {"1e2", 100.0, 100},
      {"1.5", 1.5, 1},
      {"-2.5", -2.5, -2},
      {"-0.5", -0.5, 0},
      {"2.5E+1", 25.0, 25},
      {"15e-1", 1.5, 1},
      {"1.25e-2", 0.0125, 0},
      {"1e18", 1e18, 1000000000000000000LL},
      {"1e19", 1e19, INT64_MIN},
      {"-1e19", -1e19, INT64_MIN},
      {"1e999", HUGE_VAL, INT64_MIN},
      {"-1e999", -HUGE_VAL, INT64_MIN},
      {"0e999", NAN, INT64_MIN},
  };
  for (const auto& c : cases) {
    // The text buffer lasts until the end of this statement, so the tree must not keep pointers
    // into it.
    Tree root(json_parse(ExactText(c.text).get()));
    ASSERT_NE(root, nullptr) << c.text;
    EXPECT_EQ(root->value_type, JSON_DOUBLE) << c.text;
    // NaN is unequal to itself, so an equality check would fail even on the right result.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(root->double_value)) << c.text;
    } else {
      EXPECT_DOUBLE_EQ(root->double_value, c.value) << c.text;
    }
    EXPECT_EQ(root->int_value, c.truncated) << c.text;
  }
}

TEST(JsonParser, PowersOfTenAreTheNearestDoublesOnEveryPlatform) {
  // "1eN" is 1 times 10^N: the nearest double to 10^N, as std::from_chars reads it, whatever
  // the C library's pow would make of it.
  for (int n = -330; n <= 315; ++n) {
    // The range crosses both ends of what a double can hold: 1e308 is the last finite power of
    // ten, and 1e-324 already rounds to zero.
    const std::string text = "1e" + std::to_string(n);
    // On a result out of range std::from_chars leaves its output untouched, so the variable is
    // preset to the right answer: infinity for a positive exponent, zero for a negative one.
    double nearest = n > 0 ? HUGE_VAL : 0.0;
    std::from_chars(text.data(), text.data() + text.size(), nearest);
    Tree root(json_parse(ExactText(text).get()));
    ASSERT_NE(root, nullptr) << text;
    // Compared exactly, without the few units of tolerance that EXPECT_DOUBLE_EQ allows. For n = 0
    // the text is an integer, which fills double_value as well.
    EXPECT_EQ(root->double_value, nearest) << text;
  }
  // A fraction's digits count as a negative power too: 0.0078125 is 2^-7 exactly.
  Tree root(json_parse(ExactText("0.0078125").get()));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->double_value, 0.0078125);
}

// The text starts at the opening quote because json_parse_string is called directly, not through
// json_parse.
struct StringCase {
  const char* name;
  std::string text;   // a JSON text beginning with the quote
  std::string value;  // the bytes read
  std::string rest;   // what follows the string
};

TEST(JsonParser, StringEscapesAndSurrogatePairs) {
  const std::vector<StringCase> cases = {
      {"plain", R"("abc"x)", "abc", "x"},
      {"empty", R"("")", "", ""},
      {"short escapes", R"("\b\f\n\r\t")", "\b\f\n\r\t", ""},
      {"escaped quote backslash slash", R"("\"\\\/")", "\"\\/", ""},
      {"unknown escape stands for itself", R"("\q")", "q", ""},
      {"two-byte code point", R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9", ""},
      {"one-byte code point", R"("\u0041\u007f")", "A\x7F", ""},
      {"largest two-byte", R"("\u07FF")", "\xDF\xBF", ""},
      {"smallest three-byte", R"("\u0800")", "\xE0\xA0\x80", ""},
      {"pair to 0x20000", R"("\uD840\uDC00")", "\xF0\xA0\x80\x80", ""},
      {"pair to 0x1F600", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", ""},
      {"largest pair", R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF", ""},
      {"lone low surrogate", R"("a\uDC00b")", "ab", ""},
      {"escaped zero", R"("a\u0000b")", "ab", ""},
      {"high then non-surrogate drops both", R"("a\uD83D\u0041b")", "ab", ""},
      {"high then plain text", R"("\uD83Dx")", "x", ""},
      {"high then short escape", R"("\uD83D\"x")", "\"x", ""},
      {"no hex digit", R"("a\uzzzzb")", "ab", ""},
      {"leading hex digits only", R"("\u4zzzb")", "\x04" "b", ""},
      {"hex prefix within the four", R"("\u0x41\u0X7a")", "Az", ""},
      {"hex prefix without digits", R"("a\u0xzzb")", "ab", ""},
      {"high then prefixed unit drops both", R"("a\uD83D\u0x41b")", "ab", ""},
      {"raw control and high bytes", "\"a\nb\x01\xFF\"", "a\nb\x01\xFF", ""},
      {"unterminated", "\"abc", "abc", ""},
      {"backslash before the end", "\"ab\\", "ab", ""},
      {"short escape before the quote", R"("ab\u41"x)", "ab", "x"},
      {"short escape before the end", "\"ab\\u41", "ab", ""},
      {"pair cut before the quote", R"("\uD83D\uDE"x)", "", "x"},
      {"pair cut before the end", "\"\\uD83D\\u", "", ""},
      {"short escape takes the backslash of a quote", R"("\u123\",1])", "\xC4\xA3", ",1]"},
      {"short escape takes the first of two backslashes", R"("\u123\\"x)", "\xC4\xA3", "x"},
      {"pair takes the backslash of a quote", R"("\uD83D\u123\"x)", "", "x"},
  };
  for (const auto& c : cases) {
    ExactText text(c.text);
    Tree node(json_new_node());
    const char* end = json_parse_string(node.get(), text.get());
    // Null would mean failure. A string without its closing quote is accepted here and ends at the
    // end of the text.
    ASSERT_NE(end, nullptr) << c.name;
    EXPECT_EQ(node->value_type, JSON_STRING) << c.name;
    EXPECT_EQ(std::string(node->string_value), c.value) << c.name;
    EXPECT_EQ(std::string(end), c.rest) << c.name;
  }
}

// Reading stops after one complete value, so what follows it is ignored, and a literal needs just
// its own letters. The second column is the printed tree, which shows the text made regular: the
// missing quote is added, and both -0 and a lone minus print as 0.
TEST(JsonParser, LenientTextsParse) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"{}xyz", "{}"},
      {"nullx", "null"},
      {"truefalse", "true"},
      {"[1] ]", "[1]"},
      {"1 2", "1"},
      {"\x01\x02[\x1f" "1\x20,\t2\r\n]", "[1,2]"},
      {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
      {"[012,-0,-]", "[12,0,0]"},
      {"\"abc", "\"abc\""},
      {R"(["\u123\",1])", "[\"\xC4\xA3\",1]"},
      {R"({"\u123\":[2]})", "{\"\xC4\xA3\":[2]}"},
  };
  for (const auto& c : cases) {
    // The buffer is gone by the time the tree is printed, so strings must have been copied out of
    // it.
    Tree root(json_parse(ExactText(c.first).get()));
    ASSERT_NE(root, nullptr) << c.first;
    EXPECT_EQ(print(root.get()), c.second) << c.first;
  }
}

// The loop starts at 1 because a zero byte ends the text.
TEST(JsonParser, EveryByteUpToBlankSeparatesTokens) {
  for (int byte = 1; byte <= 0x20; ++byte) {
    const std::string gap(1, static_cast<char>(byte));
    // The byte is put before the first token and between the tokens that follow, so each place
    // where blanks may be skipped is tried.
    const std::string text = gap + "{" + gap + "\"a\"" + gap + ":" + gap + "[" + gap + "1" + gap +
                             "," + gap + "2" + gap + "]" + gap + "}";
    Tree root(json_parse(ExactText(text).get()));
    ASSERT_NE(root, nullptr) << byte;
    EXPECT_EQ(print(root.get()), R"({"a":[1,2]})") << byte;
  }
  // 0x7F is a control byte above the blank and must not separate tokens. The literal is split
  // because the hex escape would otherwise take the 1 as a further digit.
  EXPECT_EQ(json_parse(ExactText("[\x7F" "1]").get()), nullptr);
}

struct FailureCase {
  std::string text;
  size_t offset;  // where json_error_pos points
};

// The position is that of the innermost failure and must survive the return through the outer
// containers: in the last case it is the x at 13, not one of the brackets around it. A bad literal
// is reported at its first letter, so "nul" gives 0. "[\"abc" gives 5, the end of the text,
// because the open string is accepted and it is the array that then lacks a comma or bracket.
TEST(JsonParser, FailureRecordsTheByteWhereReadingStopped) {
  const std::vector<FailureCase> cases = {
      {"", 0},
      {"   ", 3},
      {"x", 0},
      {"nul", 0},
      {"[1,]", 3},
      {"[1 2]", 3},
      {"[00]", 2},
      {"[", 1},
      {"[1", 2},
      {"[\"abc", 5},
      {"{", 1},
      {"{a:1}", 1},
      {"{\"a\" 1}", 5},
      {"{\"a\"", 4},
      {"{\"a\":}", 5},
      {"{\"a\":1,}", 7},
      {"{\"a\":1 \"b\":2}", 7},
      {"{\"a\":[1,{\"b\":x}]}", 13},
  };
  for (const auto& c : cases) {
    // json_error_pos points into this buffer, so it has to outlive the parse and the subtraction
    // below.
    ExactText text(c.text);
    EXPECT_EQ(json_parse(text.get()), nullptr) << c.text;
    // Stops the test before an offset is computed from a null pointer.
    ASSERT_NE(json_error_pos, nullptr) << c.text;
    EXPECT_EQ(static_cast<size_t>(json_error_pos - text.get()), c.offset) << c.text;
  }
}

// A parse clears the position left by the one before it, so a non-null position belongs to the
// latest call on this thread.
TEST(JsonParser, SuccessAndNullTextLeaveNoPosition) {
  ExactText bad("x");
  EXPECT_EQ(json_parse(bad.get()), nullptr);
  EXPECT_NE(json_error_pos, nullptr);
  Tree root(json_parse(ExactText("[]").get()));
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(json_error_pos, nullptr);
  // Sets a position again, so that the null text on the next line has something to clear.
  EXPECT_EQ(json_parse(bad.get()), nullptr);
  EXPECT_EQ(json_parse(nullptr), nullptr);
  EXPECT_EQ(json_error_pos, nullptr);
}

// A text of levels nested containers around 1, cycling through openers ("[" or an object
// member opener); last_open is the offset of the innermost opener.
std::string deep_text(const std::vector<std::string>& openers, int levels, size_t* last_open) {
  std::string text;
  std::string closers;
  for (int i = 0; i < levels; ++i) {
    // The openers take turns by level: with two of them, even levels get the first and odd levels
    // the second.
    const std::string& opener = openers[static_cast<size_t>(i) % openers.size()];
    *last_open = text.size();
    text += opener;
    // Closers go in at the front, since the container opened last must close first: "[" then
    // "{\"k\":" yields "}]".
    closers.insert(0, opener == "[" ? "]" : "}");
  }
  return text + "1" + closers;
}

struct DepthCase {
  const char* name;
  std::vector<std::string> openers;
};

// Arrays and objects share one depth count, which the mixed case shows: if they were counted
// apart, it would reach just half the limit in each and parse.
TEST(JsonParser, NestingDeeperThanTheLimitFailsAtTheBracketPastIt) {
  const std::vector<DepthCase> cases = {
      {"arrays", {"["}},
      {"objects", {"{\"k\":"}},
      {"mixed", {"[", "{\"k\":"}},
  };
  for (const auto& c : cases) {
    size_t last_open = 0;
    // Exactly json_max_depth levels must still be accepted; the next text has one more.
    ExactText deepest(deep_text(c.openers, json_max_depth, &last_open));
    Tree root(json_parse(deepest.get()));
    EXPECT_NE(root, nullptr) << c.name;

    // This call overwrites last_open, so the offset compared below belongs to the deeper text.
    ExactText too_deep(deep_text(c.openers, json_max_depth + 1, &last_open));
    EXPECT_EQ(json_parse(too_deep.get()), nullptr) << c.name;
    ASSERT_NE(json_error_pos, nullptr) << c.name;
    EXPECT_EQ(static_cast<size_t>(json_error_pos - too_deep.get()), last_open) << c.name;
  }
}

// A million open brackets would mean as many nested calls if the limit were checked on the way
// back. It has to be checked before going down a level.
TEST(JsonParser, HostileDepthFailsWithoutExhaustingTheStack) {
  const std::string text(1000000, '[');
  ExactText input(text);
  EXPECT_EQ(json_parse(input.get()), nullptr);
  ASSERT_NE(json_error_pos, nullptr);
  // Brackets sit at offsets from 0, so the first one past the limit is at offset json_max_depth.
  EXPECT_EQ(json_error_pos - input.get(), json_max_depth);
}

// The other thread must start without a position and must not disturb the one held here.
TEST(JsonParser, EachThreadKeepsItsOwnErrorPosition) {
  ExactText mine("[1,]");
  EXPECT_EQ(json_parse(mine.get()), nullptr);
  const char* my_position = json_error_pos;
  ASSERT_NE(my_position, nullptr);

  // A dummy that is not null, so the later check for null proves that the thread read its own
  // variable and not that it failed to run.
  const char* position_at_start = reinterpret_cast<const char*>(1);
  ptrdiff_t other_offset = -1;
  std::thread other([&] {
    position_at_start = json_error_pos;
    ExactText theirs("{x}");
    EXPECT_EQ(json_parse(theirs.get()), nullptr);
    // The offset is worked out inside the thread, where both its error position and the buffer it
    // points into exist.
    other_offset = json_error_pos - theirs.get();
  });
  // The thread writes the two locals through references, so they may be read after the join and
  // not before.
  other.join();
  EXPECT_EQ(position_at_start, nullptr);
  EXPECT_EQ(other_offset, 1);
  EXPECT_EQ(json_error_pos, my_position);
}

}  // namespace
}  // namespace jsondoc
