// Quoting bare message ids in pull responses.
#include "client/sync/quote_ids.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "client/store/record_json.h"

namespace Tarvik {
namespace {

TEST(QuoteMsgIdsTest, EachKindOfIdValue) {
  struct Case {
    std::string body;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {R"({"id":1234567890123456789,"x":1})", R"({"id":"1234567890123456789","x":1})"},
      {R"({"id":12345})", R"({"id":"12345"})"},
      // Blanks before the number go inside the quotation marks, blanks after it stay outside.
      {R"({"id": 12345})", R"({"id":" 12345"})"},
      {R"({"id":12345 ,"x":1})", R"({"id":"12345" ,"x":1})"},
      {R"({"id" : 12345})", R"({"id" :" 12345"})"},
      {R"({"id":123,  "x":1})", R"({"id":"123",  "x":1})"},
      // However short or long, negative or with a fraction: the characters as sent.
      {R"({"id":7})", R"({"id":"7"})"},
      {R"({"id":1234567890123456789012345678901})", R"({"id":"1234567890123456789012345678901"})"},
      {R"({"id":18446744073709551617})", R"({"id":"18446744073709551617"})"},
      {R"({"id":-42})", R"({"id":"-42"})"},
      {R"({"id":1.5e3})", R"({"id":"1.5e3"})"},
      // Values that are no bare number stay as they are.
      {R"({"id":"abc","x":1})", R"({"id":"abc","x":1})"},
      {R"({"id":null,"x":true})", R"({"id":null,"x":true})"},
      {R"({"id":{"a":1},"x":2})", R"({"id":{"a":1},"x":2})"},
      {R"({"id":[1,2]})", R"({"id":[1,2]})"},
      // Only a member named exactly id.
      {R"({"ad_position_id":123456,"Id":123456,"idx":123456})", R"({"ad_position_id":123456,"Id":123456,"idx":123456})"},
      // A number that does not end its value is left alone: the text is no JSON anyway.
      {R"({"id":123456)", R"({"id":123456)"},
      {R"({"id":123 456})", R"({"id":123 456})"},
      {R"({"x":1})", R"({"x":1})"},
      {"", ""},
      {"not json at all", "not json at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_msg_ids(c.body), c.quoted) << c.body;
}

TEST(QuoteMsgIdsTest, NoIdStopsTheQuotingOfTheIdsAfterIt) {
  struct Case {
    std::string body;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {R"({"list":[{"id":1234567890123456789,"t":1},{"id":98765}]})",
       R"({"list":[{"id":"1234567890123456789","t":1},{"id":"98765"}]})"},
      {R"({"list":[{"id":1234},{"id":1234567890123456789}]})",
       R"({"list":[{"id":"1234"},{"id":"1234567890123456789"}]})"},
      {R"({"list":[{"id":1234567890123456789012345678901},{"id":98765432109876543210}]})",
       R"({"list":[{"id":"1234567890123456789012345678901"},{"id":"98765432109876543210"}]})"},
      // A member named id at any depth is quoted, and the quoting goes on after it.
      {R"({"list":[{"ext":{"id":7},"id":1234567890123456789}]})",
       R"({"list":[{"ext":{"id":"7"},"id":"1234567890123456789"}]})"},
      {R"({"list":[{"id":"x"},{"id":55555}]})", R"({"list":[{"id":"x"},{"id":"55555"}]})"},
      {R"({"list":[{"id":null},{"id":{"id":5}},{"id":55555}]})",
       R"({"list":[{"id":null},{"id":{"id":"5"}},{"id":"55555"}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_msg_ids(c.body), c.quoted) << c.body;
}

TEST(QuoteMsgIdsTest, TextInsideAStringIsNoMember) {
  struct Case {
    std::string body;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {R"({"title":"say \"id\":12345, then","id":99999})", R"({"title":"say \"id\":12345, then","id":"99999"})"},
      {R"({"title":"\\","id":99999})", R"({"title":"\\","id":"99999"})"},
      {R"({"title":"a\\\"id\":1}","id":2})", R"({"title":"a\\\"id\":1}","id":"2"})"},
      // "id" as a value is no member name.
      {R"({"k":"id","n":12345})", R"({"k":"id","n":12345})"},
      {R"(["id",12345])", R"(["id",12345])"},
      // An unterminated string runs to the end of the text.
      {R"({"t":"open "id":12345})", R"({"t":"open "id":12345})"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_msg_ids(c.body), c.quoted) << c.body;
}

TEST(QuoteMsgIdsTest, EveryIdOfALongListReadsBackAsItsDigits) {
  // 5,000 ids, all beyond 64 bits, every tenth one of 31 digits.
  std::vector<std::string> ids;
  std::string body = "{\"list\":[";
  for (int i = 0; i < 5000; ++i) {
    ids.push_back((i % 10 == 0 ? "77777777777" : "") + std::string("1844674407370955") + std::to_string(10000 + i));
    body += (i ? "," : "") + std::string("{\"id\":") + ids.back() + ",\"title\":\"t\"}";
  }
  body += "]}";
  NotificationRecord response;
  json_to_map(quote_msg_ids(body), response);
  NotificationList elements;
  json_array_to_maps(response["list"], elements);
  ASSERT_EQ(elements.size(), ids.size());
  size_t index = 0;
  for (const NotificationRecord& element : elements) {
    EXPECT_EQ(element.at("id"), ids[index]) << index;
    ++index;
  }
}

// Random JSON documents built together with the text the quoting must give: every bare number
// under a member named id between quotation marks, with the blanks before it; nothing else
// changed. Strings carry escapes and member-like texts.
class DocumentMaker {
 public:
  explicit DocumentMaker(uint32_t seed) : random_(seed) {}

  // A value of any kind; under a member named id no bare number, which the caller quotes.
  void value(int depth, std::string& raw, std::string& quoted, bool under_id = false) {
    switch (pick(depth > 3 ? 3 : 6)) {
      case 0: add(under_id ? string() : number(), raw, quoted); break;
      case 1: add(string(), raw, quoted); break;
      case 2: add(pick(3) == 0 ? "null" : "true", raw, quoted); break;
      case 3: object(depth, raw, quoted); break;
      case 4: array(depth, raw, quoted); break;
      default: object(depth, raw, quoted); break;
    }
  }

 private:
  size_t pick(size_t n) { return random_() % n; }
  static void add(const std::string& text, std::string& raw, std::string& quoted) {
    raw += text;
    quoted += text;
  }
  std::string blanks() {
    static const char* const kBlanks[] = {"", "", " ", "  ", "\n  "};
    return kBlanks[pick(5)];
  }
  std::string number() {
    std::string digits = pick(4) == 0 ? "-" : "";
    const size_t length = 1 + pick(pick(3) == 0 ? 60 : 20);
    for (size_t i = 0; i < length; ++i) digits += static_cast<char>('0' + (i == 0 ? 1 + pick(9) : pick(10)));
    if (pick(8) == 0) digits += ".5e3";
    return digits;
  }
  std::string string() {
    static const char* const kPieces[] = {"a", "id", "\\\"id\\\":12345", "\\\\", "\\\"", ",", "}", "]", ":", "{", " "};
    std::string text = "\"";
    const size_t pieces = pick(6);
    for (size_t i = 0; i < pieces; ++i) text += kPieces[pick(sizeof kPieces / sizeof kPieces[0])];
    return text + "\"";
  }
  void object(int depth, std::string& raw, std::string& quoted) {
    add("{", raw, quoted);
    const size_t members = pick(5);
    for (size_t i = 0; i < members; ++i) {
      if (i > 0) add("," + blanks(), raw, quoted);
      static const char* const kNames[] = {"\"id\"", "\"id\"", "\"xid\"", "\"title\"", "\"ext\"", "\"i\\d\""};
      const std::string name = kNames[pick(6)];
      add(name + blanks() + ":", raw, quoted);
      if (name == "\"id\"" && pick(3) != 0) {
        const std::string before = blanks();
        const std::string n = number();
        const std::string after = blanks();
        raw += before + n + after;
        quoted += "\"" + before + n + "\"" + after;
      } else {
        add(blanks(), raw, quoted);
        value(depth + 1, raw, quoted, name == "\"id\"");
      }
    }
    add("}", raw, quoted);
  }
  void array(int depth, std::string& raw, std::string& quoted) {
    add("[", raw, quoted);
    const size_t elements = pick(4);
    for (size_t i = 0; i < elements; ++i) {
      if (i > 0) add(",", raw, quoted);
      if (pick(4) == 0) {
        add("\"id\"", raw, quoted);
      } else {
        value(depth + 1, raw, quoted);
      }
    }
    add("]", raw, quoted);
  }

  std::mt19937 random_;
};

TEST(QuoteMsgIdsTest, GeneratedDocumentsGetExactlyTheirIdNumbersQuoted) {
  DocumentMaker maker(12345);
  for (int round = 0; round < 5000; ++round) {
    std::string raw;
    std::string quoted;
    maker.value(0, raw, quoted);
    ASSERT_EQ(quote_msg_ids(raw), quoted) << raw;
  }
}

}  // namespace
}  // namespace Tarvik
