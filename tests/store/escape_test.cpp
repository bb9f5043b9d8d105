// The stored form of texts: the escape table both ways and the exact inverse.
#include "client/store/escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace Tarvik {
namespace {

// Escaping puts a "/" before each of / [ ] % & _ ( ) and leaves quotes, backslashes and UTF-8
// bytes alone. "/[" therefore grows to "///[", two characters for each one.
TEST(EscapeTest, TextsAndTheirStoredForms) {
  struct Case {
    std::string text;
    std::string stored;
  };
  const Case cases[] = {
      {"", ""},
      {"50%_off (x)", "50/%/_off /(x/)"},
      {"/[", "///["},
      {"a//b", "a////b"},
      {"a/", "a//"},
      {"it's", "it's"},
      {"a''b", "a''b"},
      {"C:\\dir/x_1", "C:\\dir//x/_1"},
      {"[]%&_()", "/[/]/%/&/_/(/)"},
      {"gr\xC3\xBC\xC3\x9F_\xE4\xBD\xA0", "gr\xC3\xBC\xC3\x9F/_\xE4\xBD\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sql_escape(c.text), c.stored) << c.text;
    EXPECT_EQ(sql_unescape(c.stored), c.text) << c.stored;
  }
}

TEST(EscapeTest, NullIsTheEmptyText) {
  EXPECT_EQ(sql_escape(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(sql_unescape(static_cast<const char*>(nullptr)), "");
}

// A "/" before an ordinary character stays, as in "/a". In "///" the first two collapse to one and
// the third has no partner, which leaves "//".
TEST(EscapeTest, ColumnTextsEscapingCannotMakeReadByTheSamePasses) {
  EXPECT_EQ(sql_unescape("/a"), "/a");
  EXPECT_EQ(sql_unescape("///"), "//");
  EXPECT_EQ(sql_unescape("_plain%"), "_plain%");
}

// The search goes left to right and continues behind the inserted text: "aaa" gives "b" for the
// first pair and keeps the last "a". Searching inserted text again would never finish for "a" to
// "aa".
TEST(EscapeTest, ReplaceAllNeverSearchesInsertedText) {
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("a", "a", "aa"), "aa");
  EXPECT_EQ(replace_all("///", "//", "/"), "//");
  EXPECT_EQ(replace_all("/", "/", "//"), "//");
}

TEST(EscapeTest, UnescapeIsTheExactInverseOfEscape) {
  // Texts dense in the escaped characters and slash runs, where pairing mistakes show.
  const std::string alphabet = "/[]%&_()a\\'\xC3";
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    ASSERT_EQ(sql_unescape(sql_escape(text)), text) << text;
  }
}

}  // namespace
}  // namespace Tarvik
