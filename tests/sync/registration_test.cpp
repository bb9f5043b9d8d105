// Bind and unbind against the test server, and the response envelope check.
#include "client/sync/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvik/tarvik.h"
#include "tests/net/net_test_fixture.h"

namespace Tarvik {
namespace {

using net_test::lines_among;
using net_test::logged;
using tarvik_test::ReceivedRequest;
using tarvik_test::ScriptedResponse;

// Feeds hand-made records to check_response, then runs bind_svr_token and unbind_svr_token against
// two test servers and inspects the request, the result, the log and the stored machine number.
// The fixture puts known values in the shared sdk_ctx, the calls build their requests from them,
// and a successful answer replaces the machine number. Both calls run through one table,
// kRequests. Requests, scripts and log lines are shared between loop passes, so the loops reset
// what they use.
TEST(CheckResponseTest, AcceptsOnlyCodeZeroWithAtLeastFiveCharactersOfData) {
  struct Case {
    NotificationRecord response;
    int32_t expected;
    std::string line;
  };
  // The code is judged before the data: 141000 with the two-character {} gives RET_RESPONSE_ERROR,
  // not RET_RESPONSE_DATA_EMPTY. It is compared as text, so 00 and a 0 after a space are refused.
  // Data need not be an object: 12345 passes with five characters, null fails with four.
  const std::vector<Case> cases = {
      {{{"code", "0"}, {"data", "{\"a\":1}"}}, RET_OK, ""},
      {{{"code", "0"}, {"data", "12345"}}, RET_OK, ""},
      {{}, RET_RESPONSE_ERROR, "[error] T, no response code."},
      {{{"data", "{\"a\":1}"}}, RET_RESPONSE_ERROR, "[error] T, no response code."},
      {{{"code", "0"}}, RET_RESPONSE_ERROR, "[error] T, no response data."},
      {{{"code", "00"}, {"data", "{\"a\":1}"}}, RET_RESPONSE_ERROR, "[error] T, response code=[00]."},
      {{{"code", " 0"}, {"data", "{\"a\":1}"}}, RET_RESPONSE_ERROR, "[error] T, response code=[ 0]."},
      {{{"code", "141000"}, {"data", "{}"}}, RET_RESPONSE_ERROR, "[error] T, response code=[141000]."},
      {{{"code", "0"}, {"data", "{}"}}, RET_RESPONSE_DATA_EMPTY, "[error] T, response data=[{}]."},
      {{{"code", "0"}, {"data", "[]"}}, RET_RESPONSE_DATA_EMPTY, "[error] T, response data=[[]]."},
      {{{"code", "0"}, {"data", "null"}}, RET_RESPONSE_DATA_EMPTY, "[error] T, response data=[null]."},
  };
  for (const Case& c : cases) {
    net_test::start_log_capture();
    EXPECT_EQ(check_response("T", c.response), c.expected) << c.line;
    const std::vector<std::string> lines = net_test::captured_log();
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
  }
}

class RegistrationTest : public net_test::TwoServerTest {
 protected:
  void SetUp() override {
    TwoServerTest::SetUp();
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.zvid = -5;
    sdk_ctx.client_sign = "abc";
    sdk_ctx.pid = 3;
    sdk_ctx.token = "tok";
    sdk_ctx.product_version = "4.5.6";
    sdk_ctx.lang = "en";
    // A marker that none of the scripted answers contains, so a failed call that stores anything,
    // even an empty text, is noticed.
    sdk_ctx.machine_no = "before";
  }

  static std::string machine_no() { return SdkContext::get_machine_no(); }
  // Locks config_mutex itself, so the caller must not hold it: std::mutex is not recursive.
  static void set_client_sign(const std::string& sign) {
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.client_sign = sign;
  }
};

struct Request {
  // Also the text expected in the log, so it must match what the function logs.
  const char* name;
  int32_t (*call)();
  const char* method;
  const char* path;
  const char* push_channel;  // what ends the body
};
// The bind of the user the fixture holds bound.
int32_t bind_the_bound_user() { return bind_svr_token(BoundUser{-5, "tok"}); }

const Request kRequests[] = {
    {"bind_svr_token", bind_the_bound_user, "POST", "/v1/qrn/token/bind", ",\"push_channel\":1}"},
    {"unbind_svr_token", unbind_svr_token, "PUT", "/v1/qrn/token/unbind", "}"},
};

TEST_F(RegistrationTest, SendsTheBodyAndHeaderLinesAndStoresTheMachineNumber) {
  const std::vector<std::string> lines = {"X-Client-Type: 1", "Content-Type: application/json",
                                          "Authorization: Bearer tok", "X-Prod-Ver: 4.5.6", "X-Lang: en"};
  for (const Request& r : kRequests) {
    SCOPED_TRACE(r.name);
    net_test::start_log_capture();
    primary_.clear_requests();
    // A different number for each call, m-bind_svr_token and then m-unbind_svr_token, so the
    // second pass cannot succeed on the value left by the first.
    primary_.store().set_machine_no(std::string("m-") + r.name);

    EXPECT_EQ(r.call(), RET_OK);

    const std::vector<ReceivedRequest> sent = primary_.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, r.method);
    EXPECT_EQ(sent[0].target, r.path);
    EXPECT_EQ(sent[0].body,
              std::string("{\"zvid\":-5,\"client_sign\":\"abc\",\"pid\":3,\"push_token\":\"\"") + r.push_channel);
    EXPECT_EQ(lines_among(sent[0], lines), lines);
    EXPECT_EQ(machine_no(), std::string("m-") + r.name);
    EXPECT_TRUE(logged(std::string("[ info] ") + r.name));
    EXPECT_TRUE(logged(std::string("[ info] ") + r.name + ", machine=[m-" + r.name + "]"));
  }
}

TEST_F(RegistrationTest, SignatureWithQuoteAndBackslashStaysOneJsonString) {
  for (const Request& r : kRequests) {
    SCOPED_TRACE(r.name);
    primary_.clear_requests();
    // The raw text is a"b\c","pid":9. Pasted in unescaped it would close the JSON string early and
    // add a second pid; escaped, it stays one value and the configured pid 3 follows.
    set_client_sign("a\"b\\c\",\"pid\":9");
    EXPECT_EQ(r.call(), RET_OK);
    const std::vector<ReceivedRequest> sent = primary_.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, std::string("{\"zvid\":-5,\"client_sign\":\"a\\\"b\\\\c\\\",\\\"pid\\\":9\",") +
                                "\"pid\":3,\"push_token\":\"\"" + r.push_channel);
  }
}

TEST_F(RegistrationTest, FailedAnswerLeavesTheMachineNumber) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    int32_t expected;
  };
  // The first answer carries a machine_no, which shows that a refused code keeps even a usable
  // number out. In the second, the numeric code 0 is accepted and the two-character data is what
  // fails.
  const std::vector<Case> cases = {
      {"code not zero", ScriptedResponse::json(200, "{\"code\":1,\"data\":{\"machine_no\":\"new\"}}"),
       RET_RESPONSE_ERROR},
      {"data too short", ScriptedResponse::json(200, "{\"code\":0,\"data\":{}}"), RET_RESPONSE_DATA_EMPTY},
      {"not JSON", ScriptedResponse::json(200, "machine_no"), RET_RESPONSE_ERROR},
      {"no answer", ScriptedResponse::closed(), RET_RESPONSE_ERROR},
  };
  for (const Request& r : kRequests) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.name);
      // Both servers answer alike, so a switch after a broken answer changes nothing.
      primary_.script(r.path, c.answer);
      fallback_.script(r.path, c.answer);
      EXPECT_EQ(r.call(), c.expected);
      EXPECT_EQ(machine_no(), "before");
      primary_.clear_scripts();
      fallback_.clear_scripts();
    }
  }
}

TEST_F(RegistrationTest, SuccessWithoutMachineNumberStoresAnEmptyOne) {
  primary_.script("/v1/qrn/token/bind", ScriptedResponse::json(200, "{\"code\":\"0\",\"data\":{\"other\":1}}"));
  EXPECT_EQ(bind_the_bound_user(), RET_OK);
  EXPECT_EQ(machine_no(), "");
  EXPECT_TRUE(logged("[ info] bind_svr_token, machine=[]"));
}

BoundUser bound_user() {
  std::lock_guard<std::mutex> lock(config_mutex);
  return BoundUser{sdk_ctx.zvid, sdk_ctx.token};
}

TEST_F(RegistrationTest, BindSendsItsOwnUserWhichBecomesBoundOnlyOnceTheServerTookIt) {
  primary_.store().set_machine_no("m-8");
  EXPECT_EQ(bind_svr_token(BoundUser{8, "tok8"}), RET_OK);
  const std::vector<ReceivedRequest> sent = primary_.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "{\"zvid\":8,\"client_sign\":\"abc\",\"pid\":3,\"push_token\":\"\",\"push_channel\":1}");
  EXPECT_EQ(lines_among(sent[0], {"Authorization: Bearer tok8"}), std::vector<std::string>{"Authorization: Bearer tok8"});
  const BoundUser bound = bound_user();
  EXPECT_EQ(bound.zvid, 8);
  EXPECT_EQ(bound.token, "tok8");
  EXPECT_EQ(machine_no(), "m-8");

  // Refused: the user bound before stays, with its machine number.
  const ScriptedResponse refusal = ScriptedResponse::json(200, "{\"code\":1,\"data\":{\"machine_no\":\"m-9\"}}");
  primary_.script("/v1/qrn/token/bind", refusal);
  fallback_.script("/v1/qrn/token/bind", refusal);
  EXPECT_EQ(bind_svr_token(BoundUser{9, "tok9"}), RET_RESPONSE_ERROR);
  EXPECT_EQ(bound_user().zvid, 8);
  EXPECT_EQ(bound_user().token, "tok8");
  EXPECT_EQ(machine_no(), "m-8");
}

TEST_F(RegistrationTest, UnbindForgetsTheUserOnlyOnceTheServerTookIt) {
  const ScriptedResponse refusal = ScriptedResponse::json(200, "{\"code\":1,\"data\":{\"machine_no\":\"m-9\"}}");
  primary_.script("/v1/qrn/token/unbind", refusal);
  fallback_.script("/v1/qrn/token/unbind", refusal);
  EXPECT_EQ(unbind_svr_token(), RET_RESPONSE_ERROR);
  EXPECT_EQ(bound_user().zvid, -5);
  EXPECT_EQ(bound_user().token, "tok");

  primary_.clear_scripts();
  fallback_.clear_scripts();
  EXPECT_EQ(unbind_svr_token(), RET_OK);
  EXPECT_EQ(bound_user().zvid, 0);
  EXPECT_EQ(bound_user().token, "");
}

}  // namespace
}  // namespace Tarvik
