// The stored form of texts: the escape table both ways, the exact inverse, and the same
// results as the replacement done occurrence by occurrence in place, which earlier releases
// wrote and read the store with.
#include "client/store/escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/earlier_escaping.h"

namespace Tarvik {
namespace {

namespace earlier = tarvik_test::earlier_escaping;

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
      {"/", "//"},
      {"//", "////"},
      {"/_/", "///_//"},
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

TEST(EscapeTest, ColumnTextsEscapingCannotMakeReadByTheSamePasses) {
  struct Case {
    const char* stored;
    const char* text;
  };
  // The slashes of a run pair from the left first; a slash left over before one of the seven
  // characters then goes.
  const Case cases[] = {
      {"/a", "/a"},   {"///", "//"},   {"/", "/"},      {"//", "/"},   {"a/", "a/"},
      {"///[", "/["}, {"//[", "["},    {"/_/", "_/"},   {"//_", "_"},  {"////", "//"},
      {"/[/]", "[]"}, {"[/", "[/"},    {"_plain%", "_plain%"}, {"/////_", "//_"},
  };
  for (const Case& c : cases) EXPECT_EQ(sql_unescape(c.stored), c.text) << c.stored;
}

TEST(EscapeTest, ReplaceAllNeverSearchesInsertedText) {
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("a", "a", "aa"), "aa");
  EXPECT_EQ(replace_all("///", "//", "/"), "//");
  EXPECT_EQ(replace_all("/", "/", "//"), "//");
  EXPECT_EQ(replace_all("abab", "ab", ""), "");
  EXPECT_EQ(replace_all("xyz", "q", "r"), "xyz");
  EXPECT_EQ(replace_all("xyz", "", "r"), "xyz");
}

// Random texts dense in the escaped characters and slash runs, where pairing mistakes show.
std::string random_text(std::mt19937& random, const std::string& alphabet, int longest) {
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (int n = std::uniform_int_distribution<int>(0, longest)(random); n > 0; --n) text += alphabet[pick(random)];
  return text;
}

TEST(EscapeTest, UnescapeIsTheExactInverseOfEscape) {
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random_text(random, "/[]%&_()a\\'\xC3", 24);
    ASSERT_EQ(sql_unescape(sql_escape(text)), text) << text;
  }
}

TEST(EscapeTest, BothDirectionsGiveWhatEarlierReleasesGaveForEveryText) {
  // Stored forms included that escaping cannot make: a store edited by hand or another tool
  // reads as it always did.
  std::mt19937 random(31337);
  for (int i = 0; i < 100000; ++i) {
    const std::string text = random_text(random, "/[]%&_()a", 40);
    ASSERT_EQ(sql_escape(text), earlier::sql_escape(text)) << text;
    ASSERT_EQ(sql_unescape(text), earlier::sql_unescape(text)) << text;
  }
}

TEST(EscapeTest, ReplaceAllGivesWhatReplacingInPlaceGave) {
  std::mt19937 random(4242);
  for (int i = 0; i < 50000; ++i) {
    const std::string text = random_text(random, "/_ab", 30);
    std::string search = random_text(random, "/_ab", 3);
    if (search.empty()) search = "/";
    const std::string replacement = random_text(random, "/_ab", 3);
    ASSERT_EQ(replace_all(text, search, replacement), earlier::replace_all(text, search, replacement))
        << text << " " << search << " " << replacement;
  }
}

}  // namespace
}  // namespace Tarvik
