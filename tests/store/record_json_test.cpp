// Record conversions: the flat form in which notifications and server answers travel.
#include "client/store/record_json.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace Tarvik {
namespace {

// One call of split_str with the pieces expected, in the order they stand in the text.
struct SplitCase {
  std::string text;
  std::string delimiter;
  std::list<std::string> pieces;
};

TEST(RecordJson, SplitDropsEmptyPiecesAndHonoursLongDelimiters) {
  // The delimiter is matched as a whole: with "::" the single colon in "a:b::c" stays inside the
  // first piece. An empty delimiter gives no pieces, not the whole text.
  const std::vector<SplitCase> cases = {
      {"a,,b", ",", {"a", "b"}},
      {",a,", ",", {"a"}},
      {"", ",", {}},
      {"abc", ",", {"abc"}},
      {"a::b", "::", {"a", "b"}},
      {"a:b::c", "::", {"a:b", "c"}},
      {"a,b", "", {}},
      {"12345678901234567890,7", ",", {"12345678901234567890", "7"}},
  };
  for (const auto& c : cases) {
    // Filled beforehand to show that old pieces are removed, also when the result is empty.
    std::list<std::string> pieces = {"left over"};
    split_str(c.text, pieces, c.delimiter);
    EXPECT_EQ(pieces, c.pieces) << "text '" << c.text << "' delimiter '" << c.delimiter << "'";
  }
}

struct ToJsonCase {
  const char* name;
  NotificationRecord record;
  std::string json;
};

TEST(RecordJson, RecordPrintsAsObjectOfStringsInKeyOrder) {
  const std::vector<ToJsonCase> cases = {
      {"two members", {{"title", "Hi"}, {"nid", "5"}}, R"({"nid":"5","title":"Hi"})"},
      {"empty record", {}, ""},
      {"escapes", {{"t", "say \"hi\"\nbye"}}, R"({"t":"say \"hi\"\nbye"})"},
      {"empty value", {{"k", ""}}, R"({"k":""})"},
      {"stored form's characters pass as they are", {{"h5_url", "https://h5.test/p_(q)?q=1"}},
       R"({"h5_url":"https://h5.test/p_(q)?q=1"})"},
      // "ID" sorts before "id", so it wins and "id" is dropped.
      {"case twins", {{"id", "lower"}, {"ID", "upper"}}, R"({"ID":"upper"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(map_to_json(c.record), c.json) << c.name;
}

struct ToMapCase {
  const char* name;
  std::string json;
  NotificationRecord record;
};

TEST(RecordJson, MembersBecomeTextsOrTheirCompactJson) {
  // Fractions print with six decimals, so 1.5 reads "1.500000", and null reads as the word "null".
  // Lookup of a value ignores case and takes the first match: "A" and "a" both become keys, but
  // both hold "x". The long ids pass 2^53, beyond which a double no longer holds every integer, so
  // they must not go through one.
  const std::vector<ToMapCase> cases = {
      {"every kind",
       R"({"s":"text","i":12,"n":-3,"d":1.5,"t":true,"f":false,"z":null,"a":[1, 2],"o":{ "x" : "y" }})",
       {{"s", "text"}, {"i", "12"}, {"n", "-3"}, {"d", "1.500000"}, {"t", "true"}, {"f", "false"},
        {"z", "null"}, {"a", "[1,2]"}, {"o", R"({"x":"y"})"}}},
      {"case twins take the first value", R"({"A":"x","a":"y"})", {{"A", "x"}, {"a", "x"}}},
      {"duplicate keys make one entry", R"({"a":"first","a":"second"})", {{"a", "first"}}},
      {"exact 20-digit id", R"({"id":18446744073709551615})", {{"id", "18446744073709551615"}}},
      {"exact 2^63 id", R"({"id":9223372036854775808})", {{"id", "9223372036854775808"}}},
      {"smallest signed id", R"({"id":-9223372036854775808})", {{"id", "-9223372036854775808"}}},
      {"array text", R"([{"a":"b"}])", {}},
      {"number text", "7", {}},
      {"string text", R"("abc")", {}},
      {"empty text", "", {}},
      {"unparsable text", R"({"a":)", {}},
      {"empty object", "{}", {}},
  };
  for (const auto& c : cases) {
    // The old entry must go even when the text is no object or cannot be parsed.
    NotificationRecord record = {{"stale", "entry"}};
    json_to_map(c.json, record);
    EXPECT_EQ(record, c.record) << c.name;
  }
}

TEST(RecordJson, NestedObjectTextReadsBackIntoRecord) {
  NotificationRecord outer;
  json_to_map(R"({"data":{"msg_id":"12345678901234567890","n":4}})", outer);
  NotificationRecord inner;
  // An inner object is kept as its JSON text, so a second call opens it. The id is a string inside
  // and keeps all its digits through both steps.
  json_to_map(outer.at("data"), inner);
  EXPECT_EQ(inner, (NotificationRecord{{"msg_id", "12345678901234567890"}, {"n", "4"}}));
}

TEST(RecordJson, RecordSurvivesPrintAndRead) {
  // Quotes, a backslash and control characters must be escaped on the way out and restored on the
  // way in; the title holds UTF-8 bytes beyond ASCII.
  const NotificationRecord record = {
      {"body", "line\none\t\"quoted\" \\ back"}, {"id", "18446744073709551615"}, {"title", "\xC3\xA9t\xC3\xA9"}};
  NotificationRecord back;
  json_to_map(map_to_json(record), back);
  EXPECT_EQ(back, record);
}

struct ArrayCase {
  const char* name;
  std::string json;
  NotificationList records;
};

TEST(RecordJson, ArrayGivesOneRecordPerElement) {
  // The number 7 is no object but still gives an empty record, so record positions match element
  // positions. A text that is not an array gives an empty list.
  const std::vector<ArrayCase> cases = {
      {"objects and a number",
       R"([{"nid":"1","id":18446744073709551615},{"nid":"2","x":-1.25},7])",
       {{{"nid", "1"}, {"id", "18446744073709551615"}}, {{"nid", "2"}, {"x", "-1.250000"}}, {}}},
      {"nested element kept as text", R"([{"d":{"k":[true]}}])", {{{"d", R"({"k":[true]})"}}}},
      {"empty array", "[]", {}},
      {"object text", R"({"a":"b"})", {}},
      {"unparsable text", "[{", {}},
  };
  // Holds a record beforehand, to show that the list is cleared even if parsing fails.
  for (const auto& c : cases) {
    NotificationList records = {{{"stale", "record"}}};
    json_array_to_maps(c.json, records);
    EXPECT_EQ(records, c.records) << c.name;
  }
}

}  // namespace
}  // namespace Tarvik
