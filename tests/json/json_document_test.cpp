// JsonDocument: parsing and its error texts, the two child caches and when they are
// invalidated, the typed getters, Replace, Add, NextKey and Delete.
#include "json/json_document.h"

#include <gtest/gtest.h>

#include "json/json_parser.h"

#include <string>
#include <vector>

namespace jsondoc {
namespace {

// The tests compare whole error strings, so this prefix must match the library's text letter for
// letter. The unparsed rest of the input follows it directly.
constexpr char kParseError[] = "prase json string error at ";

// NextKey is asked twice because a call that returns false also restarts the iteration; with no
// members the restarted one must fail as well.
TEST(JsonDocument, EmptyObjectPrintsNothingAndCountsNothing) {
  JsonDocument empty;
  EXPECT_EQ(empty.ToString(), "");
  EXPECT_EQ(empty.GetArraySize(), 0);
  EXPECT_EQ(empty.ErrorText(), "");
  std::string key;
  EXPECT_FALSE(empty.NextKey(key));
  EXPECT_FALSE(empty.NextKey(key));
}

TEST(JsonDocument, ParseFailureNamesTheRestOfTheText) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The rest begins where parsing stopped, with blanks skipped: "[1,]" stops at "]" where a value
  // is due, the missing colon after "a" leaves the text from 1 on, and an empty input adds nothing
  // to the prefix.
  const std::vector<Case> cases = {
      {"[1,]", std::string(kParseError) + "]"},
      {"", kParseError},
      {"{\"a\" 1, \"b\":2}", std::string(kParseError) + "1, \"b\":2}"},
      {"  x", std::string(kParseError) + "x"},
  };
  for (const auto& c : cases) {
    JsonDocument parsed(c.text);
    EXPECT_EQ(parsed.ErrorText(), c.error) << c.text;
    EXPECT_EQ(parsed.ToString(), "") << c.text;

    // The object already holds a one-element array, so a size of 0 afterwards shows that a failing
    // Parse drops the old tree instead of keeping it.
    JsonDocument reused("[1]");
    EXPECT_FALSE(reused.Parse(c.text)) << c.text;
    EXPECT_EQ(reused.ErrorText(), c.error) << c.text;
    EXPECT_EQ(reused.GetArraySize(), 0) << c.text;
  }
}

// Neither a successful Parse nor Clear resets the error text, so a caller must judge success by
// the return value and not by an empty ErrorText.
TEST(JsonDocument, SuccessKeepsTheLastErrorText) {
  JsonDocument document("x");
  ASSERT_EQ(document.ErrorText(), std::string(kParseError) + "x");
  EXPECT_TRUE(document.Parse("{}"));
  EXPECT_EQ(document.ErrorText(), std::string(kParseError) + "x");
  document.Clear();
  EXPECT_EQ(document.ErrorText(), std::string(kParseError) + "x");
}

// The error texts live in the object and its children, which Parse clears: it must read its
// argument before that.
TEST(JsonDocument, ParseReadsAnErrorTextOfTheObjectItself) {
  JsonDocument document("x");
  ASSERT_EQ(document.ErrorText(), std::string(kParseError) + "x");
  // The input is now the whole message, which already fails at its first letter. All of it comes
  // back as the rest, so the prefix appears twice before "x".
  EXPECT_FALSE(document.Parse(document.ErrorText()));
  EXPECT_EQ(document.ErrorText(), std::string(kParseError) + kParseError + "x");

  JsonDocument parent("{\"x\":1}");
  JsonDocument& child = parent["x"];
  ASSERT_FALSE(child.Parse("[1,]"));
  // The argument lives in a child that this Parse destroys. From here on the reference child
  // dangles, which is why only parent is read below.
  EXPECT_FALSE(parent.Parse(child.ErrorText()));
  EXPECT_EQ(parent.ErrorText(), std::string(kParseError) + kParseError + "]");
}

TEST(JsonDocument, TextEndsAtItsFirstNul) {
  // The explicit length keeps the NUL inside the string: 3 characters, the NUL and 5 more make 9.
  // Without it the literal would end at the NUL and the test would prove nothing.
  JsonDocument document(std::string("[1]\0[2,3]", 9));
  EXPECT_EQ(document.ToString(), "[1]");
}

TEST(JsonDocument, BorrowedNodeIsNeverFreed) {
  JsonNode* tree = json_parse("{\"a\":[1,2]}");
  ASSERT_NE(tree, nullptr);
  {
    // Under the address sanitizer, freeing the borrowed tree here fails the test below.
    JsonDocument borrowed(tree);
    EXPECT_EQ(borrowed["a"].GetArraySize(), 2);
    borrowed.Clear();
    EXPECT_EQ(borrowed.ToString(), "");
  }
  {
    // A second borrower still reads the full tree after the first was cleared and destroyed, so
    // ownership stays with the test until json_delete.
    JsonDocument borrowed(tree);
    EXPECT_EQ(borrowed.ToString(), "{\"a\":[1,2]}");
  }
  json_delete(tree);
  // The cast selects the constructor that takes a node; a null node gives an object that behaves
  // as empty.
  JsonDocument nothing(static_cast<JsonNode*>(nullptr));
  EXPECT_EQ(nothing.ToString(), "");
}

TEST(JsonDocument, MissingKeyGivesTheSameEmptyChild) {
  JsonDocument document("{\"a\":1}");
  JsonDocument& missing = document["b"];
  EXPECT_EQ(missing.ToString(), "");
  EXPECT_EQ(missing.GetArraySize(), 0);
  // The lookup of a missing key is cached too, so repeating it gives the same object and the
  // reference stays usable.
  EXPECT_EQ(&document["b"], &missing);
  // Building in the empty child does not reach the parent's tree.
  missing.Add("x", "y");
  EXPECT_EQ(missing.ToString(), "{\"x\":\"y\"}");
  EXPECT_EQ(document.ToString(), "{\"a\":1}");
}

// Members are found ignoring case, but the child cache goes by the exact spelling. "id" and "ID"
// are therefore two cache entries that borrow the same node, "Id".
TEST(JsonDocument, KeysDifferingInCaseGiveTwoChildrenOverOneMember) {
  JsonDocument document("{\"Id\":{\"n\":1}}");
  JsonDocument& lower = document["id"];
  JsonDocument& upper = document["ID"];
  EXPECT_NE(&lower, &upper);
  EXPECT_EQ(lower.ToString(), "{\"n\":1}");
  EXPECT_EQ(upper.ToString(), "{\"n\":1}");
  // A borrowing child writes into the parent's tree.
  lower.Add("m", "2");
  EXPECT_EQ(document.ToString(), "{\"Id\":{\"n\":1,\"m\":\"2\"}}");
}

TEST(JsonDocument, IndexChildrenCoverElementsOnlyOfArrays) {
  JsonDocument array("[10,\"x\",[1]]");
  EXPECT_EQ(array[0].ToString(), "10");
  EXPECT_EQ(array[2][0].ToString(), "1");
  EXPECT_EQ(&array[1], &array[1]);
  EXPECT_EQ(array[3].ToString(), "");
  // The largest 32-bit unsigned index would be -1 as a signed int; it must count as past the end
  // and not reach an element.
  EXPECT_EQ(array[4294967295u].ToString(), "");

  JsonDocument object("{\"a\":1}");
  EXPECT_EQ(object[0].ToString(), "");
  EXPECT_EQ(object.GetArraySize(), 0);
  JsonDocument empty;
  EXPECT_EQ(empty[0].ToString(), "");
  EXPECT_EQ(empty["a"].ToString(), "");
}

// Parse makes the child let go of the borrowed node and own a new tree, so later changes to the
// child no longer reach the parent.
TEST(JsonDocument, ParseOnBorrowingChildDetachesItFromTheParent) {
  JsonDocument document("{\"o\":{\"a\":1}}");
  JsonDocument& child = document["o"];
  EXPECT_TRUE(child.Parse("[5]"));
  EXPECT_EQ(child.ToString(), "[5]");
  EXPECT_EQ(document.ToString(), "{\"o\":{\"a\":1}}");
}

struct Int64Case {
  const char* member;  // JSON text of the member's value, null for a missing member
  bool found;
  int64_t value;
};

TEST(JsonDocument, Get64ReadsIntegersAndTruncatesDoubles) {
  // Integers keep their 64 bits: 18446744073709551615 is 2^64 - 1 and reads as -1. Doubles lose
  // their fraction, and those outside the range, such as 1e19 against a maximum near 9.22e18, give
  // INT64_MIN; 0e999 is expected to give it as well.
  const std::vector<Int64Case> cases = {
      {"12", true, 12},
      {"-3", true, -3},
      {"1.9", true, 1},
      {"-1.9", true, -1},
      {"18446744073709551615", true, -1},
      {"-9223372036854775808", true, INT64_MIN},
      {"1e19", true, INT64_MIN},
      {"1e999", true, INT64_MIN},
      {"0e999", true, INT64_MIN},
      {"\"12\"", false, 0},
      {"true", false, 0},
      {"null", false, 0},
      {"[1]", false, 0},
      {nullptr, false, 0},
  };
  for (const auto& c : cases) {
    const std::string text =
        c.member != nullptr ? std::string("{\"Key\":") + c.member + "}" : std::string("{}");
    JsonDocument document(text);
    // 77 is a marker: a Get that finds no number must leave the caller's variable untouched.
    int64_t out = 77;
    EXPECT_EQ(document.Get("key", out), c.found) << text;
    EXPECT_EQ(out, c.found ? c.value : 77) << text;
  }
}

struct Int32Case {
  const char* member;
  bool found;
  int32_t value;
};

TEST(JsonDocument, Get32TakesLowBitsOfIntegersAndTruncatesDoubles) {
  // Integers and doubles overflow differently. 4294967297 is 2^32 + 1, whose low 32 bits are 1,
  // and 2147483648 sets only the sign bit. A double is truncated first, so 2147483647.5 still
  // fits, while 3000000000.5 gives INT32_MIN and not its low bits.
  const std::vector<Int32Case> cases = {
      {"12", true, 12},
      {"-1", true, -1},
      {"4294967297", true, 1},
      {"2147483648", true, INT32_MIN},
      {"18446744073709551615", true, -1},
      {"-2.5", true, -2},
      {"2147483647.5", true, 2147483647},
      {"3000000000.5", true, INT32_MIN},
      {"-3000000000.5", true, INT32_MIN},
      {"1e999", true, INT32_MIN},
      {"\"1\"", false, 0},
      {"false", false, 0},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("{\"k\":") + c.member + "}";
    JsonDocument document(text);
    int32_t out = 77;
    EXPECT_EQ(document.Get("K", out), c.found) << text;
    EXPECT_EQ(out, c.found ? c.value : 77) << text;
  }
}

TEST(JsonDocument, GetTextReadsOnlyStringMembers) {
  JsonDocument document("{\"s\":\"v\\n\",\"n\":5,\"o\":{}}");
  std::string out = "preset";
  EXPECT_TRUE(document.Get("S", out));
  EXPECT_EQ(out, "v\n");
  out = "preset";
  EXPECT_FALSE(document.Get("n", out));
  EXPECT_FALSE(document.Get("o", out));
  EXPECT_FALSE(document.Get("missing", out));
  EXPECT_EQ(out, "preset");

  // The array holds the text "s" as an element, not as a member name, so a lookup by key finds
  // nothing.
  JsonDocument array("[\"s\"]");
  int64_t number = 0;
  EXPECT_FALSE(array.Get("s", out));
  EXPECT_FALSE(array.Get("s", number));
  JsonDocument empty;
  EXPECT_FALSE(empty.Get("s", out));
}

TEST(JsonDocument, ReplaceTakesTheCallersKeyAndPrintsSigned) {
  JsonDocument document("{\"a\":1,\"id\":18446744073709551615,\"b\":2}");
  // The member keeps its place but takes the spelling passed in. The old value, 2^64 - 1, has the
  // same bits as -1; the new one prints with its sign.
  EXPECT_TRUE(document.Replace("ID", -1));
  EXPECT_EQ(document.ToString(), "{\"a\":1,\"ID\":-1,\"b\":2}");
  // 4294967296 is 2^32, which would print as 0 if the value were cut to 32 bits.
  EXPECT_TRUE(document.Replace("a", 4294967296));
  EXPECT_EQ(document.ToString(), "{\"a\":4294967296,\"ID\":-1,\"b\":2}");
  EXPECT_EQ(document.ErrorText(), "");

  // A missing key returns false without setting an error text, unlike the refusals of an empty or
  // non-object focus.
  EXPECT_FALSE(document.Replace("missing", 3));
  EXPECT_EQ(document.ToString(), "{\"a\":4294967296,\"ID\":-1,\"b\":2}");
  EXPECT_EQ(document.ErrorText(), "");
}

TEST(JsonDocument, ReplaceRefusesEmptyAndNonObjectFocus) {
  JsonDocument empty;
  EXPECT_FALSE(empty.Replace("a", 1));
  EXPECT_EQ(empty.ErrorText(), "json data is null!");
  JsonDocument array("[1]");
  EXPECT_FALSE(array.Replace("a", 1));
  EXPECT_EQ(array.ErrorText(), "not a json object! json array?");
  EXPECT_EQ(array.ToString(), "[1]");
}

TEST(JsonDocument, ReplaceDropsEveryChildOverTheReplacedMember) {
  JsonDocument document("{\"id\":{\"deep\":1},\"b\":2}");
  // Children over the member under three spellings, one of them holding a grandchild.
  EXPECT_EQ(document["id"]["deep"].ToString(), "1");
  EXPECT_EQ(document["ID"].ToString(), "{\"deep\":1}");
  EXPECT_EQ(document["Id"].ToString(), "{\"deep\":1}");
  JsonDocument& other = document["b"];
  // The fourth spelling was never used for a lookup, so the children can be found only by
  // comparing their keys without case. References to the dropped ones are invalid afterwards; the
  // child over "b" must survive at its address.
  ASSERT_TRUE(document.Replace("iD", 7));
  // Stale children would read the freed member (the address sanitizer stops on that).
  EXPECT_EQ(document["id"].ToString(), "7");
  EXPECT_EQ(document["ID"].ToString(), "7");
  EXPECT_EQ(document["Id"].ToString(), "7");
  EXPECT_EQ(&document["b"], &other);
  EXPECT_EQ(other.ToString(), "2");
}

TEST(JsonDocument, ReplaceDuringKeyIterationKeepsItsPlace) {
  JsonDocument document("{\"a\":1,\"b\":2,\"c\":3}");
  std::string key;
  ASSERT_TRUE(document.NextKey(key));
  EXPECT_EQ(key, "a");
  // The iteration stands after "a", so its next stop is the very node being replaced. The position
  // has to pass to the new node, or the loop below would read freed memory.
  ASSERT_TRUE(document.Replace("B", 9));
  std::vector<std::string> rest;
  while (document.NextKey(key)) rest.push_back(key);
  EXPECT_EQ(rest, (std::vector<std::string>{"B", "c"}));
}

TEST(JsonDocument, NextKeyCyclesThroughTheMembers) {
  JsonDocument document("{\"b\":1,\"a\":{\"x\":1,\"y\":2}}");
  std::vector<std::string> seen;
  std::string key;
  // The end is reported once, and the call after it starts again at the first member. Five calls
  // over two members thus give b, a, end, b, a.
  for (int i = 0; i < 5; ++i) seen.push_back(document.NextKey(key) ? key : "<end>");
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a", "<end>", "b", "a"}));

  JsonDocument& child = document["a"];
  seen.clear();
  for (int i = 0; i < 4; ++i) seen.push_back(child.NextKey(key) ? key : "<end>");
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "<end>", "x"}));

  for (const char* text : {"[1,2]", "5", "\"text\"", "true", "{}"}) {
    JsonDocument other(text);
    EXPECT_FALSE(other.NextKey(key)) << text;
    EXPECT_FALSE(other.NextKey(key)) << text;
  }
}

TEST(JsonDocument, AddStartsTheIterationOver) {
  JsonDocument document;
  document.Add("b", "1");
  std::string key;
  ASSERT_TRUE(document.NextKey(key));
  EXPECT_EQ(key, "b");
  // One member has already been read, so without a restart the loop would see only "a"; it sees
  // "b" again first.
  document.Add("a", "2");
  std::vector<std::string> seen;
  while (document.NextKey(key)) seen.push_back(key);
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
}

TEST(JsonDocument, AddBuildsObjectOfStringMembers) {
  JsonDocument document;
  // The first Add on an empty object creates the JSON object that holds the member.
  EXPECT_TRUE(document.Add("id", "1"));
  EXPECT_TRUE(document.Add("text", "say \"hi\"\n"));
  EXPECT_EQ(document.ToString(), "{\"id\":\"1\",\"text\":\"say \\\"hi\\\"\\n\"}");
  EXPECT_EQ(document.ErrorText(), "");
}

TEST(JsonDocument, AddRefusesExistingKeysAndNonObjects) {
  struct Case {
    const char* text;
    const char* key;
    const char* error;
    const char* printed;
  };
  // The check for an existing key ignores case, as lookups do, so "ID" collides with "id". Each
  // refusal leaves the tree as it was.
  const std::vector<Case> cases = {
      {"{\"id\":1}", "ID", "key exists!", "{\"id\":1}"},
      {"{\"id\":1}", "id", "key exists!", "{\"id\":1}"},
      {"[1]", "k", "not a json object! json array?", "[1]"},
      {"\"s\"", "k", "not a json object! json array?", "\"s\""},
  };
  for (const auto& c : cases) {
    JsonDocument document(c.text);
    EXPECT_FALSE(document.Add(c.key, "v")) << c.text;
    EXPECT_EQ(document.ErrorText(), c.error) << c.text;
    EXPECT_EQ(document.ToString(), c.printed) << c.text;
  }
}

TEST(JsonDocument, DeleteDropsChildrenAtAndAfterTheIndex) {
  JsonDocument array("[10,20,30]");
  JsonDocument& first = array[0];
  EXPECT_EQ(array[1].ToString(), "20");
  EXPECT_EQ(array[2].ToString(), "30");
  // Removing 20 moves 30 from index 1's successor down to index 1. The cached children 1 and 2
  // would then point at a freed or a wrong element, so both go, while child 0 keeps its address.
  EXPECT_TRUE(array.Delete(1));
  EXPECT_EQ(array.ToString(), "[10,30]");
  EXPECT_EQ(&array[0], &first);
  EXPECT_EQ(first.ToString(), "10");
  EXPECT_EQ(array[1].ToString(), "30");
  EXPECT_EQ(array[2].ToString(), "");
  EXPECT_EQ(array.GetArraySize(), 2);

  EXPECT_FALSE(array.Delete(2));
  EXPECT_EQ(array.ToString(), "[10,30]");
  EXPECT_TRUE(array.Delete(0));
  EXPECT_EQ(array[0].ToString(), "30");
  // Deleting the last element leaves an empty array, not an empty object, so it prints "[]".
  EXPECT_TRUE(array.Delete(0));
  EXPECT_EQ(array.ToString(), "[]");
  EXPECT_EQ(array[0].ToString(), "");
}

TEST(JsonDocument, DeleteWithNegativeIndexDropsChildrenFromTheStart) {
  JsonDocument array("[10,20]");
  EXPECT_EQ(array[0].ToString(), "10");
  // A negative index acts as 0: 10 goes, not the last element. The cached child 0 must be dropped
  // with it, or it would still refer to the deleted node.
  EXPECT_TRUE(array.Delete(-1));
  EXPECT_EQ(array.ToString(), "[20]");
  EXPECT_EQ(array[0].ToString(), "20");
}

TEST(JsonDocument, DeleteRefusesEmptyAndNonArrayFocus) {
  JsonDocument empty;
  EXPECT_FALSE(empty.Delete(0));
  EXPECT_EQ(empty.ErrorText(), "json data is null!");
  JsonDocument object("{\"a\":1}");
  EXPECT_FALSE(object.Delete(0));
  EXPECT_EQ(object.ErrorText(), "not a json array! json object?");
  EXPECT_EQ(object.ToString(), "{\"a\":1}");
}

TEST(JsonDocument, DeleteThroughABorrowingChildChangesTheParentsTree) {
  JsonDocument document("{\"list\":[1,2,3]}");
  // The child borrows the list's node from the parent's tree, so the deletion shows in the parent
  // without writing anything back.
  EXPECT_TRUE(document["list"].Delete(0));
  EXPECT_EQ(document.ToString(), "{\"list\":[2,3]}");
}

}  // namespace
}  // namespace jsondoc
