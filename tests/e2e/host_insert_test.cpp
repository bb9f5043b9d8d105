// Messages of the host's own making, end to end.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"

namespace tarvik_test {
namespace {

using Members = std::map<std::string, std::string>;  // name -> raw JSON value

// Each key stands with the error logged when it is missing. The text cannot be derived from the
// key: ad_position_id is reported as POSITION_ID. A vector keeps the order written here, from
// which a test below takes the first nine.
const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"create_time", "invalid CREATE_TIME"},     {"expire_time", "invalid EXPIRE_TIME"},
    {"title", "invalid TITLE"},                 {"remark", "invalid REMARK"},
    {"icon_url", "invalid ICON_URL"},           {"h5_url", "invalid H5_URL"},
    {"jump", "invalid JUMP"},                   {"box", "invalid BOX"},
    {"pop_type", "invalid POP_TYPE"},           {"show_frequency", "invalid SHOW_FREQUENCY"},
    {"frequency", "invalid FREQUENCY"},         {"sticky", "invalid STICKY"},
    {"sticky_expire", "invalid STICKY_EXPIRE"}, {"msg_type", "invalid MSG_TYPE"},
    {"ad_position_id", "invalid POSITION_ID"},
};

// The fifteen required members with plain values.
Members required_members() {
  Members m;
  // Every member starts as the number 1; title and remark are then overwritten with JSON strings.
  // The empty remark counts as present, since messages built from this set are accepted.
  for (const auto& key : kRequired) m[key.first] = "1";
  m["title"] = "\"hello\"";
  m["remark"] = "\"\"";
  return m;
}

std::string to_json(const Members& members) {
  std::string text = "{";
  for (const auto& member : members) {
    // The text is longer than its opening brace once a member has been added, so the comma goes
    // before each member but the first. Nothing is escaped: values must already be valid JSON,
    // strings with their quotes.
    if (text.size() > 1) text += ",";
    text += "\"" + member.first + "\":" + member.second;
  }
  return text + "}";
}

class HostInsertTest : public ClientTest {
 protected:
  void SetUp() override {
    // The base sets the logger first, so that lines written during init are recorded too.
    ClientTest::SetUp();
    ASSERT_EQ(init(), RET_OK);
  }
  int32_t insert(const Members& members) { return lib.insertNotification(to_json(members).c_str()); }
  Members with_nid(const std::string& nid) {
    Members m = required_members();
    m["nid"] = "\"" + nid + "\"";
    return m;
  }
  std::string last_error() const {
    std::string found;
    // Goes through the whole log and keeps the last match, so earlier cases need no clearing. A
    // call that logs no error would show the error of the call before it.
    for (const std::string& line : log_lines().all()) {
      if (line.rfind("[error]", 0) == 0) found = log_message(line);
    }
    return found;
  }
};

TEST_F(HostInsertTest, FewerThanTenMembersAreRefusedWithTheirCount) {
  Members nine;
  for (size_t i = 0; i < 9; ++i) nine[kRequired[i].first] = "1";
  struct Case {
    std::string text;
    const char* line;
  };
  // Only the members of an object are counted. An array of eleven elements counts as 0, just like
  // text that breaks off and empty text.
  const std::vector<Case> cases = {
      {to_json(nine), "invalid num: 9"},
      {"[1,2,3,4,5,6,7,8,9,10,11]", "invalid num: 0"},
      {"{\"create_time\":", "invalid num: 0"},
      {"", "invalid num: 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lib.insertNotification(c.text.c_str()), RET_PARAM_INVALID) << c.text;
    EXPECT_EQ(last_error(), c.line) << c.text;
  }
  EXPECT_TRUE(stored_rows().empty());
}

TEST_F(HostInsertTest, EachMissingRequiredKeyIsNamed) {
  for (const auto& key : kRequired) {
    Members m = with_nid("n");
    m.erase(key.first);
    // The message has sixteen members with its nid; one is erased and one added, so it is refused
    // for the missing key and not for its count.
    m["extra"] = "2";  // still more than ten members
    EXPECT_EQ(insert(m), RET_PARAM_INVALID) << key.first;
    EXPECT_EQ(last_error(), key.second) << key.first;
  }
  // The first missing key in the fixed order is the one reported.
  Members m = with_nid("n");
  // By name msg_type comes before title, but title is the one reported, so the keys are not
  // checked in alphabetical order.
  m.erase("msg_type");
  m.erase("title");
  EXPECT_EQ(insert(m), RET_PARAM_INVALID);
  EXPECT_EQ(last_error(), "invalid TITLE");
  EXPECT_TRUE(stored_rows().empty());
}

TEST_F(HostInsertTest, StoredForTheBoundUserAtTheTimeOfTheCall) {
  ASSERT_TRUE(bind_and_settle(lib, 7));
  Members m = with_nid("host-1");
  // Both values are there to be ignored: the row must carry the bound user 7 and the current time
  // instead of 99 and 5.
  m["received_time"] = "5";
  m["zvid"] = "99";
  // The clock is read on both sides of the insert, because the second may change during the call.
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(insert(m), RET_OK);
  const int64_t after = std::time(nullptr);
  const std::vector<StoredRow> rows = stored_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("nid"), "host-1");
  EXPECT_EQ(rows[0].at("zvid"), "7");
  EXPECT_EQ(rows[0].at("title"), "hello");
  const int64_t received = std::stoll(rows[0].at("received_time"));
  EXPECT_GE(received, before);
  EXPECT_LE(received, after);
  EXPECT_TRUE(messages().all().empty());  // no message callback for the host's own message
}

TEST_F(HostInsertTest, MessageIdIsNidElseIdElseEmpty) {
  Members by_id = required_members();
  by_id["id"] = "\"from-id\"";
  Members both = by_id;
  // This message still carries the id of the first. Were the nid not preferred, it would replace
  // that row instead of adding one.
  both["nid"] = "\"from-nid\"";
  const Members neither = required_members();
  EXPECT_EQ(insert(by_id), RET_OK);
  EXPECT_EQ(insert(both), RET_OK);
  EXPECT_EQ(insert(neither), RET_OK);
  // A second message without an id meets the stored one in the unique index: kept, still 0.
  EXPECT_EQ(insert(neither), RET_OK);
  std::vector<std::string> nids;
  for (const StoredRow& row : stored_rows()) nids.push_back(row.at("nid"));
  // Four inserts leave three rows, as the two messages without an id share the empty one.
  EXPECT_EQ(nids, (std::vector<std::string>{"from-id", "from-nid", ""}));
}

TEST_F(HostInsertTest, ReinsertReplacesTheCopyAndKeepsItsReadState) {
  ASSERT_TRUE(bind_and_settle(lib, 7));
  Members m = with_nid("again");
  ASSERT_EQ(insert(m), RET_OK);
  ASSERT_EQ(lib.clearNotificationUnreadStateById("again"), RET_OK);
  m["title"] = "\"second\"";
  // The stored copy is read and the new message says unread; the row must stay read. Together with
  // the second half below, a message ends up read if either copy was.
  m["is_read"] = "0";
  ASSERT_EQ(insert(m), RET_OK);
  std::vector<StoredRow> rows = stored_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("title"), "second");
  EXPECT_EQ(rows[0].at("is_read"), "1");

  // An unread copy: the host's read state is taken.
  Members fresh = with_nid("fresh");
  ASSERT_EQ(insert(fresh), RET_OK);
  fresh["is_read"] = "1";
  ASSERT_EQ(insert(fresh), RET_OK);
  rows = stored_rows("nid = 'fresh'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("is_read"), "1");
}

TEST_F(HostInsertTest, RefusedReplacementLeavesTheStoredCopyAsItWas) {
  ASSERT_TRUE(bind_and_settle(lib, 7));
  Members m = with_nid("kept");
  ASSERT_EQ(insert(m), RET_OK);
  ASSERT_EQ(lib.clearNotificationUnreadStateById("kept"), RET_OK);
  const std::vector<StoredRow> before = stored_rows();
  ASSERT_EQ(before.size(), 1u);
  struct Case {
    const char* name;
    std::string trigger;  // made on the store before the second insert
    Members message;
    int32_t result;
  };
  Members box_not_a_number = m;
  box_not_a_number["box"] = "\"\"";
  box_not_a_number["title"] = "\"second\"";
  Members valid = m;
  valid["title"] = "\"second\"";
  // The store error comes last because its trigger stays on the table and would make later inserts
  // fail as well. In SQLite raise(abort) undoes only the failing statement, so the deletion before
  // it comes back only if the whole transaction is rolled back.
  const std::vector<Case> cases = {
      // The required keys are present, but an integer column refuses the value.
      {"integer rule", "", box_not_a_number, RET_SQL_PREPARE_FAILED},
      // The insert fails while it runs, after the deletion has run.
      {"store error", "create trigger refuse before insert on T_NOTIFICATION begin select raise(abort, 'no'); end",
       valid, RET_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.trigger.empty()) exec_on_store(data.file("tarvik.db"), c.trigger);
    EXPECT_EQ(insert(c.message), c.result);
    EXPECT_EQ(stored_rows(), before);  // same row, same id, still read
  }
}

TEST_F(HostInsertTest, WithoutAUserEveryCopyIsReplacedByADeviceCopy) {
  std::vector<StoreRow> copies;
  // The same message is stored for the device and for two users. A single row afterwards shows
  // that the copies of users 7 and 8 were replaced too, not just the one with id 0.
  for (int64_t zvid : {0, 7, 8}) {
    StoreRow r = device_row("shared");
    r.zvid = zvid;
    copies.push_back(r);
  }
  put_rows(data.file("tarvik.db"), copies);
  ASSERT_EQ(insert(with_nid("shared")), RET_OK);
  const std::vector<StoredRow> rows = stored_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("zvid"), "0");
  EXPECT_EQ(rows[0].at("title"), "hello");
}

TEST(HostInsertBeforeInitTest, NullIsRefusedFirstThenNeedInit) {
  // Made without the fixture, whose SetUp would already have called init.
  HostLibrary lib;
  lib.setLoggerDelegate(record_log_line);
  log_lines().clear();
  EXPECT_EQ(lib.insertNotification(nullptr), RET_ERROR);
  EXPECT_EQ(lib.insertNotification("{}"), RET_NEED_INIT);
  std::vector<std::string> logged;
  for (const std::string& line : log_lines().all()) logged.push_back(log_message(line));
  // The null call stops before any length is logged. The second logs the two characters of its
  // text and is refused for the missing init before its members are counted, or it would report an
  // invalid number.
  EXPECT_EQ(logged, (std::vector<std::string>{"insertNotification, input is null.", "insertNotification, len=[2]",
                                              "need init!"}));
}

}  // namespace
}  // namespace tarvik_test
