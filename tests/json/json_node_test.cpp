// Node operations: lookup by folded key, append, the position walks of detach and replace,
// and freeing.
#include "json/json_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/json/json_test_util.h"

namespace jsondoc {
namespace {

// A failed EXPECT_NE only reports, so a text that does not parse still comes back as an empty
// Tree, and the caller's next use of get() passes null on. ASSERT_NE cannot stand here because it
// returns without a value. Give this helper texts that are known to parse.
Tree parse_tree(const char* text) {
  Tree tree(json_parse(text));
  EXPECT_NE(tree, nullptr) << text;
  return tree;
}

// Checks that the chain's back links mirror its forward links.
void expect_chain_consistent(const JsonNode* container) {
  // Starting from null makes the first child prove that nothing stands before it. Just the
  // container's direct children are walked, so nested chains need their own call.
  const JsonNode* previous = nullptr;
  for (const JsonNode* node = container->first_child; node != nullptr; node = node->next_sibling) {
    EXPECT_EQ(node->prev_sibling, previous);
    previous = node;
  }
}

// A new node already has a printable kind, false, and no links or strings. Tests that build a node
// by hand rely on this and set just the kind and value they need. The sign 0 differs from the 1
// and -1 that parsed integers carry.
TEST(JsonNode, FreshNodeIsEmptyFalse) {
  JsonNode* node = json_new_node();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value_type, JSON_FALSE);
  EXPECT_EQ(node->next_sibling, nullptr);
  EXPECT_EQ(node->prev_sibling, nullptr);
  EXPECT_EQ(node->first_child, nullptr);
  EXPECT_EQ(node->string_value, nullptr);
  EXPECT_EQ(node->member_key, nullptr);
  EXPECT_EQ(node->int_value, 0);
  EXPECT_EQ(node->double_value, 0.0);
  EXPECT_EQ(node->number_sign, 0);
  json_delete(node);
}

// Either text may be null; equal says whether json_strcasecmp must give 0.
struct CompareCase {
  const char* a;
  const char* b;
  bool equal;
};

// Folding adds 0x20 to the bytes A to Z alone. The pairs around that range, such as "@" (0x40) and
// "`" (0x60), would match if the folding tested the 0x20 bit without checking for a letter.
TEST(JsonNode, CaseFoldingCoversAsciiLettersOnly) {
  const std::vector<CompareCase> cases = {
      {"id", "ID", true},
      {"Msg_Id", "mSG_iD", true},
      {"", "", true},
      {nullptr, nullptr, true},
      {nullptr, "a", false},
      {"a", nullptr, false},
      {"id", "ids", false},
      {"ids", "id", false},
      {"[", "{", false},              // 0x5B and 0x7B sit 0x20 apart but are no letters
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},  // E acute in upper and lower case
      {"\xC9", "\xE9", false},          // the same two letters in Latin-1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_strcasecmp(c.a, c.b) == 0, c.equal)
        << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
  // One null gives 1 on whichever side it stands, so the result tells unequal from equal but gives
  // no order between null and a text. Two nulls are equal.
  EXPECT_EQ(json_strcasecmp(nullptr, "a"), 1);
  EXPECT_EQ(json_strcasecmp("a", nullptr), 1);
  // Bytes from 0x80 on compare as unsigned.
  EXPECT_GT(json_strcasecmp("\x80", "a"), 0);
  EXPECT_LT(json_strcasecmp("A", "b"), 0);
}

// The search runs in member order and stops at the first folded match, so the spelling of the key
// cannot pick between "a" and "A".
TEST(JsonNode, LookupFindsFirstMemberWithoutRegardToCase) {
  Tree tree = parse_tree(R"({"id":1,"a":2,"A":3,"\u00e9":4})");
  const JsonNode* found = json_get_object_item(tree.get(), "ID");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->int_value, 1);
  // Both "a":2 and "A":3 match this key; 2 wins because it comes first.
  found = json_get_object_item(tree.get(), "a");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->int_value, 2);
  EXPECT_EQ(json_get_object_item(tree.get(), "\xC3\x89"), nullptr);
  EXPECT_NE(json_get_object_item(tree.get(), "\xC3\xA9"), nullptr);
  EXPECT_EQ(json_get_object_item(tree.get(), "missing"), nullptr);
}

// Adding appends without looking for an equal key, so an object can hold the same key several
// times and a lookup keeps finding the oldest one.
TEST(JsonNode, AddAppendsAfterMembersOfTheSameKey) {
  Tree tree = parse_tree(R"({"a":1,"a":2})");
  JsonNode* item = json_create_string("three");
  ASSERT_NE(item, nullptr);
  // The item arrives with a key of its own, to show that adding puts the new key in its place.
  item->member_key = json_strdup("old key");
  json_add_item_to_object(tree.get(), "a", item);
  // A null item must leave the object as it was: no "b" appears in the text below.
  json_add_item_to_object(tree.get(), "b", nullptr);
  EXPECT_EQ(print(tree.get()), R"({"a":1,"a":2,"a":"three"})");
  expect_chain_consistent(tree.get());

  // With no last child to link behind, the item has to become first_child itself.
  Tree empty = parse_tree("{}");
  json_add_item_to_object(empty.get(), "k", json_create_int(7));
  EXPECT_EQ(print(empty.get()), R"({"k":7})");
}

// An index below zero counts as 0, so -3 takes the 10; an index at or past the length takes
// nothing.
struct DetachCase {
  int32_t index;
  const char* taken;  // printed text of the detached element, null when none
  const char* rest;
};

TEST(JsonNode, DetachWalksPositionsAndRefusesPastTheEnd) {
  const std::vector<DetachCase> cases = {
      {-3, "10", "[20,30]"}, {0, "10", "[20,30]"}, {1, "20", "[10,30]"},
      {2, "30", "[10,20]"},  {3, nullptr, "[10,20,30]"}, {100, nullptr, "[10,20,30]"},
  };
  for (const auto& c : cases) {
    // Parsed anew for each case because detaching changes the array.
    Tree tree = parse_tree("[10,20,30]");
    // From here the element has its own owner, apart from the tree it came from.
    Tree taken(json_detach_item_from_array(tree.get(), c.index));
    if (c.taken == nullptr) {
      EXPECT_EQ(taken, nullptr) << c.index;
    } else {
      ASSERT_NE(taken, nullptr) << c.index;
      EXPECT_EQ(print(taken.get()), c.taken);
      // A link left in place would let the detached element reach nodes that still belong to the
      // array.
      EXPECT_EQ(taken->next_sibling, nullptr);
      EXPECT_EQ(taken->prev_sibling, nullptr);
    }
    EXPECT_EQ(print(tree.get()), c.rest) << c.index;
    // Taking the 20 out of the middle must join 10 and 30 in both directions; printing follows the
    // forward links and would miss a stale back link.
    expect_chain_consistent(tree.get());
  }
  Tree empty = parse_tree("[]");
  EXPECT_EQ(json_detach_item_from_array(empty.get(), 0), nullptr);
}

// The array function works on objects too, since members hang in the same kind of chain. The key
// stays with the detached node.
TEST(JsonNode, DetachTakesObjectMembersByPosition) {
  Tree tree = parse_tree(R"({"a":1,"b":2})");
  Tree taken(json_detach_item_from_array(tree.get(), 1));
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken->member_key, "b");
  EXPECT_EQ(print(tree.get()), R"({"a":1})");
}

// replaced also settles ownership: when it is false the item was not taken and the test must free
// it.
struct ReplaceCase {
  int32_t index;
  const char* result;
  bool replaced;
};

// Index rules match those of detaching: -1 replaces the first element, and 3 in an array of three
// changes nothing.
TEST(JsonNode, ReplaceInArrayTakesOverTheOldLinks) {
  const std::vector<ReplaceCase> cases = {
      {-1, "[-7,20,30]", true}, {0, "[-7,20,30]", true},   {1, "[10,-7,30]", true},
      {2, "[10,20,-7]", true},  {3, "[10,20,30]", false},
  };
  for (const auto& c : cases) {
    Tree tree = parse_tree("[10,20,30]");
    JsonNode* item = json_create_int(-7);
    json_replace_item_in_array(tree.get(), c.index, item);
    EXPECT_EQ(print(tree.get()), c.result) << c.index;
    // The new node needs the old node's two links, and both neighbours must point to it.
    expect_chain_consistent(tree.get());
    if (!c.replaced) json_delete(item);  // still the caller's
  }
  // An empty array has no position 0, so nothing is replaced and the item stays with the test.
  Tree empty = parse_tree("[]");
  JsonNode* item = json_create_int(1);
  json_replace_item_in_array(empty.get(), 0, item);
  EXPECT_EQ(print(empty.get()), "[]");
  json_delete(item);
}

// The member is found by folded key, but the new node is given the key as the caller wrote it:
// "ID" replaces "id" at the same place between "a" and "b".
TEST(JsonNode, ReplaceInObjectUsesTheCallersSpelling) {
  Tree tree = parse_tree(R"({"a":1,"id":"old","b":2})");
  json_replace_item_in_object(tree.get(), "ID", json_create_int(5));
  EXPECT_EQ(print(tree.get()), R"({"a":1,"ID":5,"b":2})");
  expect_chain_consistent(tree.get());

  // Replacing does not fall back to adding. With no such member the item gets no key and remains
  // the caller's to free.
  JsonNode* item = json_create_int(6);
  json_replace_item_in_object(tree.get(), "missing", item);
  EXPECT_EQ(print(tree.get()), R"({"a":1,"ID":5,"b":2})");
  EXPECT_EQ(item->member_key, nullptr);
  json_delete(item);
}

// The value -1 is stored as 64 one bits, which read unsigned are 18446744073709551615. The bits
// alone cannot tell the two numbers apart, so number_sign has to carry the -1.
TEST(JsonNode, CreatedIntegerHoldsAllBitsAndPrintsSigned) {
  Tree node(json_create_int(-1));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value_type, JSON_INT);
  EXPECT_EQ(static_cast<uint64_t>(node->int_value), UINT64_MAX);
  EXPECT_EQ(node->number_sign, -1);
  EXPECT_EQ(print(node.get()), "-1");

  Tree text(json_create_string("a\"b"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->value_type, JSON_STRING);
  EXPECT_STREQ(text->string_value, "a\"b");
}

// A reference node owns itself and its key but not its children, so two nodes may share one chain
// as long as one of them carries the flag.
TEST(JsonNode, DeleteFreesWholeTreeButNotReferencedParts) {
  json_delete(nullptr);
  // Under the address sanitizer a leak or a double free below fails the test.
  Tree tree = parse_tree(R"({"k":[1,{"s":"text"}],"t":"x"})");
  JsonNode* alias = json_new_node();
  ASSERT_NE(alias, nullptr);
  // The flag is or-ed onto the kind. Without it json_delete would free the children borrowed in
  // the next line, and the tree would free them again.
  alias->value_type = JSON_OBJECT | JSON_REFERENCE;
  alias->first_child = tree->first_child;
  alias->member_key = json_strdup("alias");
  json_delete(alias);
  // Printing walks the shared children once more, which shows that they outlived the alias.
  EXPECT_EQ(print(tree.get()), R"({"k":[1,{"s":"text"}],"t":"x"})");
}

}  // namespace
}  // namespace jsondoc
