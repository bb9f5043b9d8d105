// Listing and counting stored messages, end to end.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"

namespace tarvik_test {
namespace {

// Writes rows straight into the database file of an initialised library, then lists and counts
// them through the exports. Most tests compare just the nids of the returned JSON. The library
// first picks a window of rows by create_time, offset and limit, and then orders the records by
// nid as text, so "10" comes before "3". Because the rows bypass the library, their texts must be
// given in stored form, with "/" before characters such as "_" and "%".
struct Answer {
  int32_t result;
  std::string text;
};

class QueriesTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // init makes the table that put() fills, so it has to come first. A failed ASSERT in SetUp
    // makes gtest skip the test body.
    ASSERT_EQ(init(), RET_OK);
  }

  // The result is the length of the text without its NUL. The text is written only when that
  // length is below size, so otherwise the buffer is not read and the answer's text stays empty.
  // The default size is 1 MiB.
  Answer query(const std::string& condition, int32_t size = 1 << 20) {
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1), '\x7f');
    const int32_t result = lib.queryNotifications(condition.c_str(), buffer.data(), size);
    return {result, result >= 0 && result < size ? std::string(buffer.data()) : std::string()};
  }
  // The nid of each listed record, in output order.
  std::vector<std::string> nids(const std::string& condition) {
    const Answer answer = query(condition);
    // Even an empty list is "[]", which is two characters; anything less is an error code.
    EXPECT_GE(answer.result, 2) << condition;
    return nids_of(answer.text);
  }
  static std::vector<std::string> nids_of(const std::string& text) {
    std::vector<std::string> out;
    // Takes everything up to the next quote, which is enough because the nids used here contain
    // none.
    const std::regex nid("\"nid\":\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), nid); it != std::sregex_iterator(); ++it) {
      out.push_back((*it)[1]);
    }
    return out;
  }
  void put(const std::vector<StoreRow>& rows) { put_rows(data.file("tarvik.db"), rows); }
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    for (const std::string& line : log_lines().all()) out.push_back(log_message(line));
    return out;
  }
};

using Nids = std::vector<std::string>;

TEST_F(QueriesTest, EachConditionKeySelectsItsRows) {
  // create_time rises from row to row, and nine rows fit the default limit of 10, so the window
  // never hides a row that a condition selects.
  auto row = [](const char* nid, int64_t ct) {
    StoreRow r;
    r.nid = nid;
    r.create_time = ct;
    return r;
  };
  std::vector<StoreRow> rows;
  StoreRow r = row("n1", 1001);
  r.ad_position_id = 12;
  r.ad_position_str = "5,12,30";
  rows.push_back(r);
  r = row("n2", 1002);
  // "112" contains "12" but is another position, so a search for 12 must pass this row by. Its
  // ad_position_id of 15 makes it match 15.
  r.is_read = 1, r.sticky = 1, r.pop_type = 2, r.msg_type = "2", r.ad_position_id = 15, r.ad_position_str = "112";
  rows.push_back(r);
  r = row("n3", 1003);
  r.sticky = 1, r.pop_type = -3, r.msg_type = "A";
  rows.push_back(r);
  r = row("n4", 1004);
  r.is_read = 1, r.pop_type = 2, r.ad_position_str = "12,15";
  rows.push_back(r);
  r = row("n5", 1005);  // stored forms of "a_b" and "x_y,7"
  r.msg_type = "a/_b", r.ad_position_str = "x/_y,7";
  rows.push_back(r);
  r = row("n6", 1006);  // stored forms of "50%"
  r.msg_type = "50/%", r.ad_position_str = "50/%";
  rows.push_back(r);
  r = row("n7", 1007);
  // An empty list here and an empty piece in "3,,4" below: the condition "" selects exactly these
  // two rows.
  r.ad_position_str = "";
  rows.push_back(r);
  r = row("n8", 1008);
  r.ad_position_str = "3,,4";
  rows.push_back(r);
  r = row("n9", 1009);  // would match "a_b" and "x_y" if "_" were any character
  r.msg_type = "axb", r.ad_position_str = "xzy";
  rows.push_back(r);
  put(rows);

  const Nids all = {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"};
  const Nids unread = {"n1", "n3", "n5", "n6", "n7", "n8", "n9"};
  struct Case {
    std::string condition;
    Nids expected;
  };
  // Conditions that are no JSON object select every row, and keys match by exact case. For is_read
  // and sticky, 1 and "1" mean set, and the other values tried count as 0. pop_type must be a
  // whole integer, with spaces and a sign allowed; "2x" selects nothing. ad_position_str selects a
  // row whose ad_position_id is among the listed integers, or whose list holds the whole text
  // between commas: "12,15" finds n1 and n2 by id and n4 by its list.
  const std::vector<Case> cases = {
      {"{}", all},
      {"", all},
      {"[1,2]", all},
      {"{\"is_read\":", all},
      {"42", all},
      {R"({"IS_READ":1,"Msg_Type":"2","other":"x"})", all},
      {R"({"is_read":1})", {"n2", "n4"}},
      {R"({"is_read":"1"})", {"n2", "n4"}},
      {R"({"is_read":true})", unread},
      {R"({"is_read":"true"})", unread},
      {R"({"is_read":"0"})", unread},
      {R"({"sticky":1})", {"n2", "n3"}},
      {R"({"sticky":"yes"})", {"n1", "n4", "n5", "n6", "n7", "n8", "n9"}},
      {R"({"msg_type":"1"})", {"n1", "n4", "n7", "n8"}},
      {R"({"msg_type":1})", {"n1", "n4", "n7", "n8"}},
      {R"({"msg_type":"a"})", {}},
      {R"({"msg_type":"A"})", {"n3"}},
      {R"({"msg_type":"a_b"})", {"n5"}},
      {R"({"msg_type":"50%"})", {"n6"}},
      {R"({"pop_type":2})", {"n2", "n4"}},
      {R"({"pop_type":" +2 "})", {"n2", "n4"}},
      {R"({"pop_type":"-3"})", {"n3"}},
      {R"({"pop_type":"2x"})", {}},
      {R"({"pop_type":""})", {}},
      {R"({"pop_type":2.5})", {}},
      {R"({"ad_position_str":"12"})", {"n1", "n4"}},
      {R"({"ad_position_str":12})", {"n1", "n4"}},
      {R"({"ad_position_str":"15"})", {"n2", "n4"}},
      {R"({"ad_position_str":"12,15"})", {"n1", "n2", "n4"}},
      {R"({"ad_position_str":" 12 , abc"})", {"n1"}},
      {R"({"ad_position_str":""})", {"n7", "n8"}},
      {R"({"ad_position_str":"x_y"})", {"n5"}},
      {R"({"ad_position_str":"X_Y"})", {"n5"}},
      {R"({"ad_position_str":"50%"})", {"n6"}},
      {R"({"is_read":0,"sticky":1})", {"n3"}},
      {R"({"msg_type":"1","is_read":1})", {"n4"}},
      {R"({"ad_position_str":"12","is_read":0,"pop_type":0})", {"n1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(nids(c.condition), c.expected) << c.condition;
}

TEST_F(QueriesTest, AdPositionListsOfUpToTenThousandIntegersSelectByEachOfThem) {
  std::vector<StoreRow> rows;
  // 10001 lies beyond the longest list, so its row must never be selected. The other ids sit at or
  // near the ends of the lists.
  for (int64_t id : {1, 500, 990, 1000, 5000, 10000, 10001}) {
    StoreRow r = device_row("p" + std::to_string(id));
    r.ad_position_id = id;
    rows.push_back(r);
  }
  put(rows);
  // "1,2,...,count", with a piece that is no integer in the middle.
  auto list_up_to = [](int count) {
    std::string text;
    // The piece "x" follows 2, so a count of 3 gives "1,2,x,3" and a count of 1 gives plain "1".
    // It must be skipped without spoiling the integers after it.
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "," : "") + std::to_string(i) + (i == 2 ? ",x" : "");
    return text;
  };
  struct Case {
    int count;
    Nids expected;
  };
  // The expected ids are in text order, so "p1000" comes before "p500".
  const std::vector<Case> cases = {
      {1, {"p1"}},
      {990, {"p1", "p500", "p990"}},
      {1000, {"p1", "p1000", "p500", "p990"}},
      {5000, {"p1", "p1000", "p500", "p5000", "p990"}},
      {10000, {"p1", "p1000", "p10000", "p500", "p5000", "p990"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nids("{\"ad_position_str\":\"" + list_up_to(c.count) + "\",\"limit\":100}"), c.expected) << c.count;
  }
}

TEST_F(QueriesTest, LongAdPositionListsOfAnyWidthSelectAsShortOnes) {
  // 10,000 positions from base on; from five digits on, the list is longer than the longest
  // pattern that like takes.
  auto positions = [](int64_t base, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i > 0 ? "," : "") + std::to_string(base + i);
    return text;
  };
  struct Width {
    std::string name;
    int64_t base;
  };
  const std::vector<Width> widths = {
      {"w1-5", 1}, {"w5", 20000}, {"w12", 100000000000}, {"w19", 1000000000000000000}};
  std::vector<StoreRow> rows;
  for (const Width& w : widths) {
    StoreRow r = device_row(w.name + "-first");
    r.ad_position_id = w.base;
    rows.push_back(r);
    r = device_row(w.name + "-last");
    r.ad_position_id = w.base + 9999;
    rows.push_back(r);
    r = device_row(w.name + "-below");
    r.ad_position_id = w.base - 1;
    rows.push_back(r);
    r = device_row(w.name + "-run");  // the whole list as consecutive elements
    r.ad_position_str = "0," + positions(w.base, 10000) + ",0";
    rows.push_back(r);
    r = device_row(w.name + "-cut");  // all but the last
    r.ad_position_str = positions(w.base, 9999);
    rows.push_back(r);
  }
  put(rows);
  for (const Width& w : widths) {
    EXPECT_EQ(nids("{\"ad_position_str\":\"" + positions(w.base, 10000) + "\",\"limit\":100}"),
              (Nids{w.name + "-first", w.name + "-last", w.name + "-run"}))
        << w.name;
  }
}

TEST_F(QueriesTest, AdPositionWildcardsKeepTheirMeaningBesideTheStoredForm) {
  // Stored forms of x_y, x/y and xzy.
  StoreRow under = device_row("under"), slash = device_row("slash"), other = device_row("other");
  under.ad_position_str = "x/_y";
  slash.ad_position_str = "x//y";
  other.ad_position_str = "xzy";
  put({under, slash, other});
  struct Case {
    std::string condition;
    Nids expected;
  };
  const std::vector<Case> cases = {
      {R"({"ad_position_str":"x_y"})", {"slash", "under"}},  // "_" after the stored form's "/"
      {R"({"ad_position_str":"x%"})", {"slash", "under"}},
      {R"({"ad_position_str":"x/y"})", {"slash"}},
      {R"({"ad_position_str":"X/Y"})", {"slash"}},
  };
  for (const Case& c : cases) EXPECT_EQ(nids(c.condition), c.expected) << c.condition;
}

TEST_F(QueriesTest, OrderOffsetAndLimitChooseTheWindowBeforeTheIdOrder) {
  std::vector<StoreRow> rows;
  for (int i = 1; i <= 12; ++i) {
    StoreRow r;
    r.nid = std::to_string(i);
    // Times run from 100 to 1200, in step with the number in the nid, so the newest ten rows are 3
    // to 12.
    r.create_time = 100 * i;
    rows.push_back(r);
  }
  put(rows);
  const Nids newest10 = {"10", "11", "12", "3", "4", "5", "6", "7", "8", "9"};
  const Nids oldest10 = {"1", "10", "2", "3", "4", "5", "6", "7", "8", "9"};
  const Nids all = {"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"};
  struct Case {
    std::string condition;
    Nids expected;
  };
  // asc takes true or "true" and nothing else tried here. A limit outside 1 to 10000 falls back to
  // 10. An offset is read up to its first non-digit, so "2abc" is 2, and a negative one counts as
  // 0. Newest first, offset 11 skips 12 down to 2 and leaves "1"; offset 12 leaves nothing.
  const std::vector<Case> cases = {
      {"{}", newest10},
      {R"({"asc":true})", oldest10},
      {R"({"asc":"true"})", oldest10},
      {R"({"asc":"TRUE"})", newest10},
      {R"({"asc":1})", newest10},
      {R"({"asc":true,"limit":3})", {"1", "2", "3"}},
      {R"({"limit":"3"})", {"10", "11", "12"}},
      {R"({"limit":10000})", all},
      {R"({"limit":10001})", newest10},
      {R"({"limit":0})", newest10},
      {R"({"limit":-5})", newest10},
      {R"({"asc":true,"offset":2,"limit":3})", {"3", "4", "5"}},
      {R"({"asc":true,"offset":"2abc","limit":3})", {"3", "4", "5"}},
      {R"({"asc":true,"offset":-3,"limit":3})", {"1", "2", "3"}},
      {R"({"offset":11})", {"1"}},
      {R"({"offset":12})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(nids(c.condition), c.expected) << c.condition;
}

TEST_F(QueriesTest, RecordIsTheRowAsTwentySevenStringMembersInKeyOrder) {
  // Names two columns and leaves the rest unset, to show what the record holds for them: "0" for
  // numbers and "" for texts, never a missing member or a JSON null.
  exec_on_store(data.file("tarvik.db"), "insert into T_NOTIFICATION (nid, zvid) values ('x', 0)");
  // The title is in stored form: "a/_b" must come back as "a_b", and its quotes must be escaped
  // for JSON.
  exec_on_store(data.file("tarvik.db"),
                "insert into T_NOTIFICATION (nid, zvid, pid, title, create_time) values ('y', 0, 3, "
                "'say \"a/_b\"', 5)");
  const Answer answer = query(R"({"asc":true})");
  const std::string x =
      R"({"ad_position_id":"0","ad_position_str":"","box":"0","create_time":"0","devid":"","expire_time":"0",)"
      R"("ext":"","frequency":"0","h5_url":"","icon_url":"","id":"1","is_read":"0","jump":"","msg_class":"",)"
      R"("msg_type":"","nid":"x","pid":"0","pop_type":"0","received_time":"0","remark":"","reserved_int":"0",)"
      R"("reserved_text":"","show_frequency":"0","sticky":"0","sticky_expire":"0","title":"","zvid":"0"})";
  const std::string y =
      R"({"ad_position_id":"0","ad_position_str":"","box":"0","create_time":"5","devid":"","expire_time":"0",)"
      R"("ext":"","frequency":"0","h5_url":"","icon_url":"","id":"2","is_read":"0","jump":"","msg_class":"",)"
      R"("msg_type":"","nid":"y","pid":"3","pop_type":"0","received_time":"0","remark":"","reserved_int":"0",)"
      R"("reserved_text":"","show_frequency":"0","sticky":"0","sticky_expire":"0","title":"say \"a_b\"","zvid":"0"})";
  EXPECT_EQ(answer.text, "[" + x + "," + y + "]");
  EXPECT_EQ(answer.result, static_cast<int32_t>(answer.text.size()));
}

// Each row's nid tells its owner and product; init runs with pid 3. With no user bound the list
// holds the rows of zvid 0 whose pid is 3, 0 or null.
TEST_F(QueriesTest, ScopeIsTheDeviceAndTheBoundUserOfThisProductOrOfNone) {
  auto row = [](const char* nid, int64_t zvid, std::optional<int64_t> pid, int64_t is_read = 0) {
    StoreRow r;
    r.nid = nid;
    r.zvid = zvid;
    r.pid = pid;
    r.is_read = is_read;
    return r;
  };
  put({row("d-pid3", 0, 3), row("d-pid0", 0, 0), row("d-null", 0, std::nullopt), row("d-pid4", 0, 4),
       row("u7", 7, 3), row("u8", 8, 3), row("d-read", 0, 3, 1)});
  EXPECT_EQ(nids("{}"), (Nids{"d-null", "d-pid0", "d-pid3", "d-read"}));
  // The unread count has no product filter: d-pid3, d-pid0, d-null and d-pid4 make 4, and d-read
  // is left out as already read.
  EXPECT_EQ(lib.queryNotificationUnreadCount(), 4);  // every product: d-pid4 counts

  ASSERT_TRUE(bind_and_settle(lib, 7));
  // Binding user 7 adds u7 to both answers, while u8 belongs to another user and stays out.
  EXPECT_EQ(nids("{}"), (Nids{"d-null", "d-pid0", "d-pid3", "d-read", "u7"}));
  EXPECT_EQ(lib.queryNotificationUnreadCount(), 5);
}

TEST_F(QueriesTest, CopiesForTheDeviceAndTheUserAreOneRecordButTwoRowsOfTheWindow) {
  auto row = [](const char* nid, int64_t zvid, int64_t ct, int64_t is_read) {
    StoreRow r;
    r.nid = nid;
    r.zvid = zvid;
    r.create_time = ct;
    r.is_read = is_read;
    return r;
  };
  // Messages 5 and 6 exist twice, for the device (0) and for user 7. The copies of 5 differ in
  // is_read, which shows whose copy is listed.
  put({row("5", 0, 300, 0), row("5", 7, 300, 1), row("6", 0, 200, 0), row("6", 7, 200, 0), row("4", 0, 100, 0)});
  ASSERT_TRUE(bind_and_settle(lib, 7));

  const Answer answer = query("{}");
  EXPECT_EQ(nids_of(answer.text), (Nids{"4", "5", "6"}));
  // The user's copy of 5, with the user's read state.
  EXPECT_NE(answer.text.find(R"("is_read":"1","jump":"","msg_class":"","msg_type":"1","nid":"5")"),
            std::string::npos);
  // The limit counts rows before copies are merged: the two newest rows are both copies of 5, so a
  // limit of 2 yields one record.
  EXPECT_EQ(nids(R"({"limit":2})"), (Nids{"5"}));
  EXPECT_EQ(lib.queryNotificationUnreadCount(), 3);  // 4, 5 (device copy) and 6 once
}

TEST_F(QueriesTest, TextIsWrittenWithItsNulOnlyWhenShorterThanTheBuffer) {
  const std::string cond = "{}";
  // No row: "[]", length 2.
  struct Case {
    int32_t size;
    bool written;
  };
  // The text needs its length plus one byte for the NUL, so "[]" does not fit in 2 and does fit in
  // 3. The result is 2 each time.
  for (const Case& c : std::vector<Case>{{1, false}, {2, false}, {3, true}}) {
    // Larger than any size passed, so that a write beyond the stated size would show among the "#"
    // marks.
    std::vector<char> buffer(8, '#');
    EXPECT_EQ(lib.queryNotifications(cond.c_str(), buffer.data(), c.size), 2);
    // The explicit length 8 keeps the bytes after the embedded NUL; without it the expected text
    // would end at "[]".
    EXPECT_EQ(std::string(buffer.data(), 8), c.written ? std::string("[]\0#####", 8) : std::string(8, '#'))
        << c.size;
  }

  put({device_row("m1")});
  const int32_t length = query(cond).result;
  ASSERT_GT(length, 2);
  for (int32_t size : {length - 1, length, length + 1}) {
    std::vector<char> buffer(static_cast<size_t>(length) + 4, '#');
    log_lines().clear();
    EXPECT_EQ(lib.queryNotifications(cond.c_str(), buffer.data(), size), length);
    const bool fits = size > length;
    EXPECT_EQ(buffer[0], fits ? '[' : '#') << size;
    // With room, index length holds the NUL. The byte after it must stay untouched in every case,
    // and the four spare bytes of the buffer make it legal to look at.
    EXPECT_EQ(buffer[static_cast<size_t>(length)], fits ? '\0' : '#') << size;
    EXPECT_EQ(buffer[static_cast<size_t>(length) + 1], '#') << size;
    EXPECT_TRUE(log_lines().contains(fits ? "queryNotifications, len=[" + std::to_string(length) + "]"
                                          : "not enough space to output: " + std::to_string(length)))
        << size;
  }
  // No buffer and no size: the host learns the length.
  EXPECT_EQ(lib.queryNotifications(cond.c_str(), nullptr, 0), length);
  // A negative size is treated like 0: no error, just the length.
  EXPECT_EQ(lib.queryNotifications(cond.c_str(), nullptr, -1), length);
}

TEST_F(QueriesTest, NullBufferWithAPositiveSizeIsRefusedWithoutEvents) {
  put({device_row("m1")});
  log_lines().clear();
  EXPECT_EQ(lib.queryNotifications("{}", nullptr, 64), RET_ERROR);
  // The refusal comes before any listing, so no message is reported to the host as queried.
  EXPECT_TRUE(events_with_action("query_event").empty());
  EXPECT_FALSE(log_lines().contains("result size"));
}

TEST_F(QueriesTest, ListedIdsAreReportedInBatchesAlsoWhenTheTextDoesNotFit) {
  std::vector<StoreRow> rows;
  Nids expected;
  for (int i = 0; i < 60; ++i) {
    StoreRow r;
    // Numbers from 100 to 159 all have three digits, so text order equals the order of insertion
    // and expected needs no sorting.
    r.nid = "id" + std::to_string(100 + i);
    r.create_time = i;
    rows.push_back(r);
    expected.push_back(r.nid);
  }
  put(rows);
  char small[4] = {'#', '#', '#', '#'};
  // The limit must be given, as the default of 10 would list too few ids for a second batch. The
  // text is far longer than 4 bytes, so nothing is written, yet the events below are still sent.
  const int32_t length = lib.queryNotifications(R"({"limit":60})", small, 4);
  EXPECT_GT(length, 4);
  EXPECT_EQ(small[0], '#');
  const std::vector<UsageEvent> sent = events_with_action("query_event");
  ASSERT_EQ(sent.size(), 2u);
  std::string first50, last10;
  // i % 50 is 0 at 0 and at 50, so the first id of each batch gets no comma before it: 50 ids go
  // to first50 and the other 10 to last10.
  for (int i = 0; i < 60; ++i) (i < 50 ? first50 : last10) += (i % 50 ? "," : "") + expected[static_cast<size_t>(i)];
  EXPECT_EQ(sent[0].payload, "{\"ids\":\"" + first50 + "\"}");
  EXPECT_EQ(sent[1].payload, "{\"ids\":\"" + last10 + "\"}");
  for (const UsageEvent& e : sent) {
    EXPECT_EQ(e.event, "ktq_p_s_m");
    EXPECT_EQ(e.count, 1);
  }
  // Asking again with a large enough buffer reports them again.
  EXPECT_EQ(query(R"({"limit":60})").result, length);
  // Two events from the first call and two from this one; ids already reported are not remembered.
  EXPECT_EQ(events_with_action("query_event").size(), 4u);
}

TEST_F(QueriesTest, ArgumentAndStoreFailuresAnswerMinusOne) {
  log_lines().clear();
  EXPECT_EQ(lib.queryNotifications(nullptr, nullptr, 0), RET_ERROR);
  EXPECT_EQ(logged(), (std::vector<std::string>{"queryNotifications, param error. [0]"}));

  // Drops the table behind the library's back while it stays initialised, so that the failure
  // comes from the store and not from the arguments.
  exec_on_store(data.file("tarvik.db"), "drop table T_NOTIFICATION");
  log_lines().clear();
  EXPECT_EQ(query("{}").result, RET_ERROR);
  // The store's connection may notice the dropped table at the prepare (201) or the step (-1).
  EXPECT_TRUE(log_lines().contains("queryNotifications, query_msgs: "));
  EXPECT_EQ(lib.queryNotificationUnreadCount(), RET_ERROR);
  EXPECT_TRUE(log_lines().contains("queryNotificationUnreadCount query_msgs: "));
}

// A plain TEST without the fixture, since ClientTest's derived SetUp would call init. The two
// exports answer differently here: the list gives the general RET_ERROR and the count gives
// RET_NEED_INIT, but both log "need init!".
TEST(QueriesBeforeInitTest, AnswerMinusOneAndNeedInit) {
  HostLibrary lib;
  lib.setLoggerDelegate(record_log_line);
  char buffer[8];
  EXPECT_EQ(lib.queryNotifications("{}", buffer, 8), RET_ERROR);
  EXPECT_EQ(lib.queryNotificationUnreadCount(), RET_NEED_INIT);
  EXPECT_EQ(log_lines().count_containing("need init!"), 2u);
}

}  // namespace
}  // namespace tarvik_test
