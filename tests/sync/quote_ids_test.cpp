// Quoting bare message ids in pull responses.
#include "client/sync/quote_ids.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Tarvik {
namespace {

TEST(QuoteFirstIdTest, ResultAndTextForEachKindOfIdValue) {
  struct Case {
    std::string text;
    int32_t result;
    std::string after;
  };
  const std::vector<Case> cases = {
      {R"({"id":1234567890123456789,"x":1})", 25, R"({"id":"1234567890123456789","x":1})"},
      {R"({"id":12345})", 11, R"({"id":"12345"})"},
      {R"({"id": 12345})", 12, R"({"id":" 12345"})"},
      {R"({"id":"abc","x":1})", 7, R"({"id":"abc","x":1})"},
      {R"({"id":1234})", -1, R"({"id":1234})"},
      {R"({"id":1234567890123456789012345678901})", -1, R"({"id":1234567890123456789012345678901})"},
      {R"({"ad_position_id":123456})", -1, R"({"ad_position_id":123456})"},
      {R"({"id":123456)", -1, R"({"id":123456)"},
      {R"({"x":1})", -1, R"({"x":1})"},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(quote_first_id(text), c.result) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

TEST(QuoteMsgIdsTest, LongIdsBecomeStringsUntilTheFirstRefusedOne) {
  struct Case {
    std::string body;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {R"({"list":[{"id":1234567890123456789,"t":1},{"id":98765}]})",
       R"({"list":[{"id":"1234567890123456789","t":1},{"id":"98765"}]})"},
      // A short id ends the quoting: later long ids stay numbers.
      {R"({"list":[{"id":1234},{"id":1234567890123456789}]})",
       R"({"list":[{"id":1234},{"id":1234567890123456789}]})"},
      // So does a nested member named id with a short value anywhere before them.
      {R"({"list":[{"ext":{"id":7},"id":1234567890123456789}]})",
       R"({"list":[{"ext":{"id":7},"id":1234567890123456789}]})"},
      // String ids are passed over and quoting goes on.
      {R"({"list":[{"id":"x"},{"id":55555}]})", R"({"list":[{"id":"x"},{"id":"55555"}]})"},
      {"not json at all", "not json at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_msg_ids(c.body), c.quoted) << c.body;
}

std::string id_list(int ids, bool as_strings) {
  std::string body = "{\"list\":[";
  for (int i = 0; i < ids; ++i) {
    const std::string id = std::to_string(1000000 + i);
    body += (i ? "," : "") + std::string("{\"id\":") + (as_strings ? "\"" + id + "\"" : id) + "}";
  }
  return body + "]}";
}

TEST(QuoteMsgIdsTest, AtMost999MembersNamedIdAreExamined) {
  const std::string quoted = quote_msg_ids(id_list(1000, false));
  EXPECT_NE(quoted.find("{\"id\":\"1000998\"}"), std::string::npos);  // the 999th
  EXPECT_NE(quoted.find("{\"id\":1000999}"), std::string::npos);      // the 1000th stays bare
}

TEST(QuoteMsgIdsTest, StringIdsCountTowardThe999) {
  const std::string body = id_list(999, true);
  const std::string with_bare = body.substr(0, body.size() - 2) + ",{\"id\":7777777}]}";
  EXPECT_EQ(quote_msg_ids(with_bare), with_bare);
}

// The definition of the pass: quote_first_id applied to the rest of the text again and
// again. The one-pass implementation must give exactly the same text.
std::string quote_by_definition(const std::string& body) {
  std::string result = body;
  size_t offset = 0;
  for (int i = 0; i < 999; ++i) {
    std::string tail = result.substr(offset);
    const int32_t r = quote_first_id(tail);
    result = result.substr(0, offset) + tail;
    if (r == -1) break;
    offset += static_cast<size_t>(r);
  }
  return result;
}

TEST(QuoteMsgIdsTest, SameResultAsRepeatedQuoteFirstIdOnGeneratedTexts) {
  const std::vector<std::string> pieces = {"\"id\":", "\"id\":\"", "123", "4567890", " ", ",\"",
                                           "}",      "{",         "\"",  "x",       ",", "id"};
  std::mt19937 random(12345);
  for (int round = 0; round < 5000; ++round) {
    std::string body;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) body += pieces[random() % pieces.size()];
    ASSERT_EQ(quote_msg_ids(body), quote_by_definition(body)) << body;
  }
}

}  // namespace
}  // namespace Tarvik
