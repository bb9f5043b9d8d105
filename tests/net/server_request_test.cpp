// Failover between the primary and the fallback test server.
#include "client/net/server_request.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/net/transport.h"
#include "tests/net/net_test_fixture.h"
#include "tests/support/tls_backend.h"

namespace Tarvik {
namespace {

using net_test::lines_among;
using net_test::logged;
using tarvik_test::ReceivedRequest;
using tarvik_test::ScriptedResponse;

// Compared whole with what lines_among finds, so these lines must arrive in this order, none
// missing or doubled. Headers that curl adds itself are not in the list and are passed over.
const std::vector<std::string> kLines = {"X-Client-Type: 1", "Content-Type: application/json",
                                         "Authorization: Bearer t", "X-Prod-Ver: 1", "X-Lang: de"};

class FailoverTest : public net_test::TwoServerTest {
 protected:
  // The base SetUp runs first: it starts both servers, points host_list at them with the primary
  // at index 0, and clears sdk_ctx.exiting. The 1000 ms limit is what ends the scripted 30 s delay
  // in the time-out case.
  void SetUp() override {
    TwoServerTest::SetUp();
    options_.timeout_ms = 1000;
    for (const std::string& line : kLines) options_.headers.push_back(line);
  }

  // For tests that look at which server was asked; the HTTP status is dropped.
  std::string get(const std::string& path) {
    int32_t status = 0;
    return svr_http_get(path, options_, status);
  }

  HttpOptions options_;
};

TEST_F(FailoverTest, RequestRefusedForASplitHeaderLineGoesNowhereAndKeepsTheHost) {
  // back() is the X-Lang line of kLines. Sent as it stands, the CR LF would put a second header,
  // X-Injected, on the wire.
  options_.headers.back() = "X-Lang: de\r\nX-Injected: yes";
  int32_t status = 0;
  EXPECT_EQ(svr_http_get("/v2/qrn/messages?zvid=0", options_, status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(svr_http_post("/v1/qrn/token/bind", options_, HTTP_METHOD_POST), "");
  EXPECT_EQ(primary_.request_count(), 0u);
  EXPECT_EQ(fallback_.request_count(), 0u);
  // A refused request says nothing about the host, so the index stays where it was. The fallback
  // would be given the same bad line anyway.
  EXPECT_EQ(host_list.index.load(), 0);
  // 43 is CURLE_BAD_FUNCTION_ARGUMENT; the refusal must not show up in the log as a curl failure.
  EXPECT_FALSE(logged("[error] curl error=[43]."));
}

TEST_F(FailoverTest, FailedPrimarySendsTheSameRequestToTheFallback) {
  struct Case {
    const char* name;
    bool refuse;  // primary refuses connections; else it answers as scripted
    ScriptedResponse primary_answer;
    // The CURLcode of the first attempt, expected in the "curl error" log line.
    int32_t curl_error;
  };
  const std::vector<Case> cases = {
      {"connection refused", true, {}, CURLE_COULDNT_CONNECT},
      {"time-out", false, ScriptedResponse::closed().after(std::chrono::seconds(30)),
       CURLE_OPERATION_TIMEDOUT},
      {"closed without answer", false, ScriptedResponse::closed(), tarvik_test::closed_without_answer_result()},
  };
  const std::string body = "{\"zvid\":7,\"client_sign\":\"abc\"}";
  options_.body = body.c_str();
  options_.body_len = static_cast<int32_t>(body.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the record, so that logged() below cannot match a line left by the case before.
    net_test::start_log_capture();
    fallback_.clear_requests();
    host_list.hosts[0] = c.refuse ? refusing_url() : primary_.base_url();
    // The case before left the index at 1. Without this reset the request would start on the
    // fallback and the primary's failure would never be met.
    host_list.index = 0;
    // A scripted answer serves one request and is found by the path without its query. With a
    // refusing URL in hosts[0] it would stay unused and be given out in the next case instead.
    if (!c.refuse) primary_.script("/v1/qrn/token/bind", c.primary_answer);

    const std::string answer = svr_http_post("/v1/qrn/token/bind?x=1&y=2", options_, HTTP_METHOD_POST);

    // Nothing is scripted on the fallback, so this is the test server's standing answer for the
    // path, which shows that the second attempt's body reaches the caller.
    EXPECT_EQ(answer, "{\"code\":0,\"data\":{\"machine_no\":\"machine-1\"}}");
    EXPECT_EQ(host_list.index.load(), 1);
    EXPECT_TRUE(logged("[error] curl error=[" + std::to_string(c.curl_error) + "]."));
    EXPECT_TRUE(logged("[ warn] switch host=[" + fallback_.base_url() + "]."));
    const std::vector<ReceivedRequest> sent = fallback_.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/v1/qrn/token/bind?x=1&y=2");
    EXPECT_EQ(lines_among(sent[0], kLines), kLines);
    EXPECT_EQ(sent[0].body, body);
  }
}

// The code has to match exactly, as a JSON string or a number. An HTTP error status alone is no
// reason to switch: 401 and 500 come back to the caller from the primary with body and status
// unchanged.
TEST_F(FailoverTest, OnlyTheCode141000SwitchesAsStringOrNumber) {
  struct Case {
    const char* name;
    ScriptedResponse primary_answer;
    bool switches;
  };
  const std::vector<Case> cases = {
      {"string", ScriptedResponse::with_code("\"141000\""), true},
      {"number", ScriptedResponse::with_code("141000"), true},
      {"one digit more", ScriptedResponse::with_code("1410000"), false},
      {"one digit fewer", ScriptedResponse::with_code("14100"), false},
      {"blank inside the string", ScriptedResponse::with_code("\" 141000\""), false},
      {"no code", ScriptedResponse::json(200, "{\"data\":{\"machine_no\":\"x\"}}"), false},
      {"not JSON", ScriptedResponse::json(200, "141000"), false},
      {"status 401", ScriptedResponse::json(401, "{\"code\":401}"), false},
      {"status 500", ScriptedResponse::json(500, "{\"code\":500}"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net_test::start_log_capture();
    fallback_.clear_requests();
    host_list.index = 0;
    primary_.script("/v2/qrn/messages", c.primary_answer);
    int32_t status = 0;
    const std::string answer = svr_http_get("/v2/qrn/messages?zvid=0", options_, status);
    EXPECT_EQ(fallback_.request_count(), c.switches ? 1u : 0u);
    EXPECT_EQ(host_list.index.load(), c.switches ? 1 : 0);
    EXPECT_EQ(logged("[error] specified error=[141000]."), c.switches);
    if (!c.switches) {
      EXPECT_EQ(answer, c.primary_answer.body);
      EXPECT_EQ(status, c.primary_answer.status);
    }
  }
}

// The fallback's answer carries 141000 too, which would call for a switch had it been the first
// attempt. It is returned as it is: one request per server, and the index stays at 1 instead of
// going back to 0.
TEST_F(FailoverTest, SecondAttemptIsReturnedWhateverItHoldsAndNeverRepeated) {
  primary_.script("/v1/qrn/rule/messages", ScriptedResponse::with_code("141000"));
  fallback_.script("/v1/qrn/rule/messages", ScriptedResponse::json(503, "{\"code\":141000}"));
  int32_t status = 0;
  const std::string answer = svr_http_get("/v1/qrn/rule/messages?pid=1", options_, status);
  EXPECT_EQ(answer, "{\"code\":141000}");
  EXPECT_EQ(status, 503);
  EXPECT_EQ(primary_.request_count(), 1u);
  EXPECT_EQ(fallback_.request_count(), 1u);
  EXPECT_EQ(host_list.index.load(), 1);
}

TEST_F(FailoverTest, BothRefusingGivesTheSecondEmptyAnswerAndStatusZero) {
  host_list.hosts = {refusing_url(), refusing_url()};
  // Starts at 99 so that the 0 expected below must have been written by the call.
  int32_t status = 99;
  EXPECT_EQ(svr_http_get("/v2/qrn/messages?zvid=0", options_, status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host_list.index.load(), 1);
}

// The index is shared by all threads and outlasts a request. Requests counted as primary/fallback
// go 1/1 after the first get, 1/2 after the other thread's, 2/3 when the fallback fails over, and
// 3/3 after the last, which stays on the primary.
TEST_F(FailoverTest, AfterASwitchEveryThreadStartsOnTheFallbackUntilItFails) {
  primary_.script("/v2/qrn/messages", ScriptedResponse::with_code("141000"));
  get("/v2/qrn/messages?zvid=0");
  ASSERT_EQ(primary_.request_count(), 1u);
  ASSERT_EQ(fallback_.request_count(), 1u);

  std::thread other([this] { get("/v2/qrn/messages?zvid=5"); });
  other.join();
  EXPECT_EQ(primary_.request_count(), 1u);
  EXPECT_EQ(fallback_.request_count(), 2u);

  // A failure on the fallback moves back to the primary.
  fallback_.script("/v2/qrn/messages", ScriptedResponse::with_code("141000"));
  get("/v2/qrn/messages?zvid=0");
  EXPECT_EQ(host_list.index.load(), 0);
  EXPECT_EQ(primary_.request_count(), 2u);
  get("/v2/qrn/messages?zvid=0");
  EXPECT_EQ(primary_.request_count(), 3u);
  EXPECT_EQ(fallback_.request_count(), 3u);
}

TEST_F(FailoverTest, NothingIsSentOnceExiting) {
  {
    // config_mutex guards exiting; the block ends before the requests so that none runs with the
    // mutex held. The flag is left set, and the next test's SetUp clears it.
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.exiting = true;
  }
  int32_t status = 0;
  EXPECT_EQ(svr_http_get("/v2/qrn/messages?zvid=0", options_, status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(svr_http_post("/v1/qrn/token/bind", options_, HTTP_METHOD_POST), "");
  EXPECT_EQ(svr_http_post("/v1/qrn/token/unbind", options_, HTTP_METHOD_PUT), "");
  EXPECT_EQ(primary_.request_count() + fallback_.request_count(), 0u);
  // Holding requests back is no failure: neither a curl error nor a host switch is logged.
  EXPECT_TRUE(net_test::captured_log().empty());
}

TEST_F(FailoverTest, ExitEndsARequestInFlightAsAnEmptyAnswerWithoutASwitch) {
  options_.timeout_ms = 5000;
  const std::string body = "{}";
  options_.body = body.c_str();
  options_.body_len = 2;
  struct Case {
    const char* name;
    const char* path;
    // Gives GET and POST one shape. svr_http_post has no status to hand out, so the POST entry
    // leaves its second argument untouched.
    std::string (*send)(const HttpOptions&, int32_t&);
  };
  const std::vector<Case> cases = {
      {"GET", "/v2/qrn/messages",
       [](const HttpOptions& o, int32_t& status) { return svr_http_get("/v2/qrn/messages?zvid=0", o, status); }},
      {"POST", "/v1/qrn/token/bind",
       [](const HttpOptions& o, int32_t&) { return svr_http_post("/v1/qrn/token/bind", o, HTTP_METHOD_POST); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      // Still true from the case before. Left so, nothing would be sent, and the helper thread
      // below would wait for a request that never comes.
      sdk_ctx.exiting = false;
    }
    net_test::start_log_capture();
    // The helper takes a non-zero count as the sign that this case's request has arrived. An old
    // request still counted would make it set exiting too early.
    primary_.clear_requests();
    primary_.script(c.path, ScriptedResponse::json(200, "{\"code\":0}").after(std::chrono::seconds(30)));
    // Sets exiting once the primary has received the request, so the exit falls while the answer
    // is being held back for 30 s.
    std::thread exit_when_sent([this] {
      while (primary_.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard<std::mutex> lock(config_mutex);
      sdk_ctx.exiting = true;
    });
    int32_t status = 99;
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = c.send(options_, status);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    exit_when_sent.join();
    EXPECT_EQ(answer, "");
    // GET writes 0 over the 99; for POST the 99 stays, as its lambda ignores status.
    EXPECT_EQ(status, std::string(c.name) == "GET" ? 0 : 99);
    // The time-out alone would end it after 5 s.
    EXPECT_LT(took.count(), 3000);
    EXPECT_EQ(fallback_.request_count(), 0u);
    EXPECT_EQ(host_list.index.load(), 0);
    // Compared as a whole list, so a curl error or a switch line beside this one would fail the
    // test.
    EXPECT_EQ(net_test::captured_log(), std::vector<std::string>{"[ warn] request ended by exitSDK."});
  }
  primary_.stop();  // ends the delays at once
}

// With the flag clear again, the result kRequestEnded alone has to tell need_switch_host that the
// empty answer came from an exit and not from a failing host.
TEST_F(FailoverTest, ARequestThatExitEndedAsksForNoSwitchAlsoOnceAnInitClearedTheExit) {
  // exiting is false here, as after an initSDK that followed the exitSDK at once.
  EXPECT_FALSE(need_switch_host(kRequestEnded, ""));
  EXPECT_TRUE(net_test::captured_log().empty());
}

// Both reasons to switch, a transport error and the code 141000, are passed in. With exiting set
// each gives false and logs nothing, though the same inputs move the host in the tests above.
TEST_F(FailoverTest, NoSwitchIsAskedForOnceExiting) {
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.exiting = true;
  }
  EXPECT_FALSE(need_switch_host(CURLE_COULDNT_CONNECT, ""));
  EXPECT_FALSE(need_switch_host(0, "{\"code\":\"141000\"}"));
  EXPECT_TRUE(net_test::captured_log().empty());
}

}  // namespace
}  // namespace Tarvik
