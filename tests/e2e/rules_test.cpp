// Fetching the notification rules, end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"

namespace tarvik_test {
namespace {

// Checks the call that fetches notification rules: the request it sends, the text it writes into
// the caller's buffer, the usage event it reports and its answers on failure. A test prepares the
// primary server, initialises the library and calls fetch, which surrounds the call with a marked
// buffer. The outcome is then read from four places: the returned length, the buffer, the requests
// the server received and the recorded logs and events. These records accumulate, so tests clear
// them where they need the effect of a single call.
constexpr char kV1[] = "/v1/qrn/rule/messages";
constexpr char kV2[] = "/v2/qrn/rule/messages";

// Has no SetUp of its own: tests call init themselves, because some set the server's rules or
// another client signature before it.
class RuleRequestTest : public ClientTest {
 protected:
  // The targets of every rule request so far.
  std::vector<std::string> rule_targets() {
    std::vector<std::string> out;
    for (const ReceivedRequest& r : primary->requests()) {
      // Both versions are collected, so a request to the wrong one shows up as a mismatch instead
      // of being missed.
      if (r.path == kV1 || r.path == kV2) out.push_back(r.target);
    }
    return out;
  }
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    // The prefix holds a thread id that differs from run to run, so lines are compared without it.
    for (const std::string& line : log_lines().all()) out.push_back(log_message(line));
    return out;
  }
  bool logged_line(const std::string& line) const {
    const std::vector<std::string> lines = logged();
    // Matches the whole line, unlike log_lines().contains, which accepts a part.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Calls the export with a buffer of size bytes (plus guard bytes) and gives back the result
  // and the buffer's contents.
  int32_t fetch(int32_t size, std::string& buffer, const char* condition = nullptr) {
    // The '#' filling shows which bytes the call wrote. The library is told size, not the 4 extra
    // bytes, so a write past the end becomes visible; size 10 gives 14 marks. The max keeps a
    // negative size from turning into a huge unsigned length.
    buffer.assign(static_cast<size_t>(std::max(size, 0)) + 4, '#');
    return lib.reqNotificationRules(buffer.data(), size, condition);
  }
};

TEST_F(RuleRequestTest, PathAndQueryFollowTheCondition) {
  ASSERT_EQ(init(), RET_OK);
  const std::string base = "?pid=3&zvid=0&client_sign=device-1";
  struct Case {
    const char* condition;
    std::string target;
  };
  // The first six conditions yield no usable filter (null, empty, not an object, no keys, empty
  // values, keys in another letter case) and stay on v1. One non-empty known key switches to v2.
  // Its parameters come in the fixed order ad_position_id, rule_key, language, whatever the order
  // in the JSON, with empty ones left out and values percent-encoded.
  const std::vector<Case> cases = {
      {nullptr, kV1 + base},
      {"", kV1 + base},
      {"[\"language\"]", kV1 + base},
      {"{}", kV1 + base},
      {R"({"ad_position_id":"","rule_key":"","language":""})", kV1 + base},
      {R"({"Language":"en","RULE_KEY":"k"})", kV1 + base},
      {R"({"language":"en"})", kV2 + base + "&language=en"},
      {R"({"ad_position_id":12,"rule_key":"","language":"en"})", kV2 + base + "&ad_position_id=12&language=en"},
      {R"({"language":"en","rule_key":"k","ad_position_id":"1,2"})",
       kV2 + base + "&ad_position_id=1%2C2&rule_key=k&language=en"},
      {R"({"rule_key":"a&b=c d"})", kV2 + base + "&rule_key=a%26b%3Dc%20d"},
  };
  for (const Case& c : cases) {
    // Leaves just this case's request to compare, which also catches a second request for the same
    // call.
    primary->clear_requests();
    std::string buffer;
    EXPECT_GE(fetch(1000, buffer, c.condition), 0) << c.target;
    EXPECT_EQ(rule_targets(), std::vector<std::string>{c.target}) << (c.condition ? c.condition : "null");
  }
  // No token bound: the request still goes, the Authorization line ending after its blank.
  const std::vector<ReceivedRequest> sent = primary->requests();
  ASSERT_FALSE(sent.empty());
  const std::vector<std::string>& headers = sent.back().header_lines;
  EXPECT_NE(std::find(headers.begin(), headers.end(), "Authorization: Bearer "), headers.end());
}

TEST_F(RuleRequestTest, ClientSignatureIsPercentEncodedInTheQuery) {
  ASSERT_EQ(init("dev&ice=1 x"), RET_OK);
  std::string buffer;
  EXPECT_GE(fetch(100, buffer), 0);
  // A blank becomes %20, not a plus sign.
  EXPECT_EQ(rule_targets(), std::vector<std::string>{std::string(kV1) + "?pid=3&zvid=0&client_sign=dev%26ice%3D1%20x"});
}

TEST_F(RuleRequestTest, TextIsWrittenWithoutNulExactlyWhenItFits) {
  // The times after the creation time are offsets that come out as absolute times: 1700000000 +
  // 86400 = 1700086400 for the expiry and 1700000000 + 10 = 1700000010 for sticky_expire.
  primary->store().set_rules({RuleElement{1, 1700000000, 86400, 10, "rule"}});
  ASSERT_EQ(init(), RET_OK);
  const std::string text =
      R"({"list":[{"rid":1,"template":{"create_time":1700000000,"expire_time":1700086400,)"
      R"("sticky_expire":1700000010,"title":"rule"}}]})";
  const int32_t length = static_cast<int32_t>(text.size());
  struct Case {
    int32_t size;
    bool written;
  };
  size_t events = 0;
  // Covers both sides of the limit. A buffer of exactly length bytes is enough because no NUL is
  // added; with one byte less, nothing is written, not even a cut-off text.
  for (const Case& c : std::vector<Case>{{length + 1, true}, {length, true}, {length - 1, false}, {0, false}}) {
    std::string buffer;
    log_lines().clear();
    // The full length is returned even when nothing was written, so a caller can learn the size it
    // needs.
    EXPECT_EQ(fetch(c.size, buffer), length) << c.size;
    const std::string untouched(buffer.size(), '#');
    // Compares the entire buffer, so the bytes after the text must still be marks.
    EXPECT_EQ(buffer, c.written ? text + untouched.substr(text.size()) : untouched) << c.size;
    if (c.written) ++events;
    // The event is tied to the text being written: the total rises for the first two sizes and
    // then stays at 2.
    EXPECT_EQ(events_with_action("obtain").size(), events) << c.size;
    if (!c.written) {
      EXPECT_TRUE(logged_line("reqNotificationRules, not enough space to output, need=[" + std::to_string(length) +
                              "], outlen=[" + std::to_string(c.size) + "]"))
          << c.size;
    }
  }
  const std::vector<UsageEvent> obtained = events_with_action("obtain");
  ASSERT_FALSE(obtained.empty());
  EXPECT_EQ(obtained[0].event, "ktq_p_s_m");
  EXPECT_EQ(obtained[0].payload, R"({"ids":"1"})");
  EXPECT_EQ(obtained[0].count, 1);

  // No buffer and no size: the length alone.
  EXPECT_EQ(lib.reqNotificationRules(nullptr, 0, nullptr), length);
  // No buffer with a size to write into: refused before any request.
  primary->clear_requests();
  EXPECT_EQ(lib.reqNotificationRules(nullptr, 500, nullptr), RET_ERROR);
  EXPECT_TRUE(rule_targets().empty());
  // Neither call without a buffer reported rules as obtained.
  EXPECT_EQ(events_with_action("obtain").size(), events);
}

TEST_F(RuleRequestTest, RulesExpiredByTheLastServerTimeAreDroppedAndNotReported) {
  primary->store().set_server_time(1700000100);
  // The server time is 1700000100. Rule 1 expires at exactly that second and is dropped, rule 2
  // one second later and is kept; rules 3 and 4 expired at 1700000050 and 1700000000. A sticky
  // value of 0 or -1 is passed on as it is, without the creation time added.
  primary->store().set_rules({RuleElement{1, 1700000000, 100, 0, "equal"}, RuleElement{2, 1700000000, 101, 0, "one after"},
                              RuleElement{3, 1700000000, 50, 0, "gone"}, RuleElement{4, 1700000000, 0, 0, "gone too"},
                              RuleElement{5, 1700000000, 1000, -1, "stays"}});
  ASSERT_EQ(init(), RET_OK);
  ASSERT_TRUE(bind_and_settle(lib, 7));
  std::string buffer;
  // Drops the lines written during init and binding, so the expected lines must come from this
  // fetch.
  log_lines().clear();
  const int32_t length = fetch(2000, buffer);
  ASSERT_GT(length, 0);
  EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)),
            R"({"list":[{"rid":2,"template":{"create_time":1700000000,"expire_time":1700000101,"sticky_expire":0,)"
            R"("title":"one after"}},{"rid":5,"template":{"create_time":1700000000,"expire_time":1700001000,)"
            R"("sticky_expire":-1,"title":"stays"}}]})");
  const std::vector<std::string> expected_lines = {"delete expire rule msg rid=[1]", "delete expire rule msg rid=[3]",
                                                   "delete expire rule msg rid=[4]",
                                                   "reqNotificationRules, call vx event obtain, ids=[2,5]."};
  for (const std::string& line : expected_lines) EXPECT_TRUE(logged_line(line)) << line;
  const std::vector<UsageEvent> obtained = events_with_action("obtain");
  ASSERT_FALSE(obtained.empty());
  EXPECT_EQ(obtained.back().payload, R"({"ids":"2,5"})");
  // The bound user is in the query and authenticates the request.
  const std::vector<ReceivedRequest> sent = primary->requests_to(kV1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "pid=3&zvid=7&client_sign=device-1");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");
}

TEST_F(RuleRequestTest, StringTimesCountAsZeroAndRidsAreListedAs32BitNumbers) {
  // The expiry is a string and counts as 0, so 100 + 0 gives expire_time 100; the sticky "5"
  // becomes 0 in the same way. The second rule has no expiry, and none is added to it.
  primary->store().set_rules_json({R"({"rid":4294967301,"template":{"create_time":100,"expire_time":"86400","sticky_expire":"5"}})",
                                   R"({"rid":0,"template":{"create_time":1}})", R"({"rid":-3})",
                                   R"({"rid":4294967296})", R"({"rid":"8"})"});
  ASSERT_EQ(init(), RET_OK);
  std::string buffer;
  const int32_t length = fetch(2000, buffer);
  ASSERT_GT(length, 0);
  EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)),
            R"({"list":[{"rid":4294967301,"template":{"create_time":100,"expire_time":100,"sticky_expire":0}},)"
            R"({"rid":0,"template":{"create_time":1}},{"rid":-3},{"rid":4294967296},{"rid":"8"}]})");
  const std::vector<UsageEvent> obtained = events_with_action("obtain");
  ASSERT_EQ(obtained.size(), 1u);
  // The text keeps the ids as sent, but the event lists them cut to 32 bits: 4294967301 -
  // 4294967296 = 5. An id of 0 and the string "8" are left out. The last 0 comes from 4294967296,
  // which is not zero until it is cut.
  EXPECT_EQ(obtained[0].payload, R"({"ids":"5,-3,0"})");
}

TEST_F(RuleRequestTest, WithoutADelegateTheTextIsStillWritten) {
  primary->store().set_rules({RuleElement{}});
  ASSERT_EQ(init(), RET_OK);
  lib.setVireonDelegate(nullptr);
  std::string buffer;
  const int32_t length = fetch(2000, buffer);
  ASSERT_GT(length, 0);
  EXPECT_EQ(buffer.substr(0, 10), R"({"list":[{)");
  // Without a delegate, the log line that announces the event is missing too.
  EXPECT_FALSE(log_lines().contains("call vx event obtain"));
}

TEST_F(RuleRequestTest, DataThatIsNoJsonGivesAnEmptyTextAndNoEvent) {
  // The envelope itself is valid and its code is 0; just the string in data cannot be parsed. That
  // gives length 0, not an error.
  primary->script_always(kV1, ScriptedResponse::json(200, R"({"code":0,"data":"not json"})"));
  ASSERT_EQ(init(), RET_OK);
  std::string buffer;
  EXPECT_EQ(fetch(10, buffer), 0);
  EXPECT_EQ(buffer, std::string(14, '#'));
  EXPECT_TRUE(events_with_action("obtain").empty());
}

TEST_F(RuleRequestTest, FailedRequestsAnswerMinusOne) {
  ASSERT_EQ(init(), RET_OK);
  struct Case {
    const char* name;
    ScriptedResponse response;
    const char* logged_part;  // the envelope check names the request with its tag
  };
  // The second answer carries a usable list, yet its code of 1 is enough to refuse it. A bad
  // status is logged with its number, a bad envelope with the request's tag.
  const std::vector<Case> cases = {
      {"server error", ScriptedResponse::json(500, "{}"), "reqNotificationRules, http_code=[500]"},
      {"refused code", ScriptedResponse::json(200, R"({"code":1,"data":{"list":[]}})"), "Tarvik::reqNotificationRules"},
      {"no data", ScriptedResponse::json(200, R"({"code":0})"), "Tarvik::reqNotificationRules"},
  };
  for (const Case& c : cases) {
    primary->script(kV1, c.response);
    std::string buffer;
    log_lines().clear();
    EXPECT_EQ(fetch(100, buffer), RET_ERROR) << c.name;
    // 100 bytes plus the 4 guard bytes, all untouched.
    EXPECT_EQ(buffer, std::string(104, '#')) << c.name;
    EXPECT_TRUE(log_lines().contains(c.logged_part)) << c.name;
  }
  // None of these failures counts as an expired token; that takes a 401, as in the next test.
  EXPECT_EQ(token_expired_calls().load(), 0);
  EXPECT_TRUE(events_with_action("obtain").empty());
}

TEST_F(RuleRequestTest, UnauthorisedCallsTheTokenExpiredCallbackOnce) {
  // Each request to this path gets the 401, so a retry could not hide the failure behind a good
  // answer.
  primary->script_always(kV1, ScriptedResponse::json(401, R"({"code":401})"));
  ASSERT_EQ(init(), RET_OK);
  std::string buffer;
  log_lines().clear();
  EXPECT_EQ(fetch(100, buffer), RET_ERROR);
  EXPECT_EQ(token_expired_calls().load(), 1);
  // Kept in a named copy, because the iterators below point into it.
  const std::vector<std::string> lines = logged();
  const auto status = std::find(lines.begin(), lines.end(), "reqNotificationRules, http_code=[401]");
  ASSERT_NE(status, lines.end());
  // Checked before the next line is read, since the status line could be the last one logged.
  ASSERT_NE(status + 1, lines.end());
  EXPECT_EQ(*(status + 1), "reqNotificationRules, expire token");
}

TEST_F(RuleRequestTest, AfterExitNothingIsSent) {
  // With rules on the server, a request that did go out would not end in an error.
  primary->store().set_rules({RuleElement{}});
  ASSERT_EQ(init(), RET_OK);
  lib.exitSDK();
  std::string buffer;
  log_lines().clear();
  EXPECT_EQ(fetch(1000, buffer), RET_ERROR);
  // The status 0 stands for a call that got no HTTP answer.
  EXPECT_TRUE(logged_line("reqNotificationRules, http_code=[0]"));
  EXPECT_TRUE(rule_targets().empty());
  // The other server is checked too, so a request sent there instead would be noticed.
  EXPECT_TRUE(fallback->requests().empty());
}

TEST(RuleRequestBeforeInitTest, AnswersMinusOneWithoutARequest) {
  HostLibrary lib;
  lib.setLoggerDelegate(record_log_line);
  log_lines().clear();
  char buffer[16];
  EXPECT_EQ(lib.reqNotificationRules(buffer, 16, nullptr), RET_ERROR);
  std::vector<std::string> logged;
  for (const std::string& line : log_lines().all()) logged.push_back(log_message(line));
  // The call logs its own name before it checks for init, and nothing after that.
  EXPECT_EQ(logged, (std::vector<std::string>{"reqNotificationRules", "need init!"}));
}

}  // namespace
}  // namespace tarvik_test
