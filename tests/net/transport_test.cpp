// The transport against the test server over real HTTPS on 127.0.0.1.
#include "client/net/transport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_test_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/tls_backend.h"

namespace Tarvik {
namespace {

using net_test::lines_among;
using net_test::logged;
using tarvik_test::ReceivedRequest;
using tarvik_test::ScriptedResponse;
using tarvik_test::TestServer;

// Serves both as the lines to send and as the expected result, so the order matters. X-Lang has to
// stay last: one test replaces it through headers.back().
const std::vector<std::string> kStandardLines = {
    "X-Client-Type: 1", "Content-Type: application/json", "Authorization: Bearer tok-1",
    "X-Prod-Ver: 2.3.4", "X-Lang: en"};

// Tests may overwrite options_ freely, since gtest builds a new fixture for each of them. The 5 s
// time-out is the bound that the abort test measures against.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_test::start_log_capture();
    tarvik_test::set_environment("TARVIK_HARNESS_CA_FILE", tarvik_test::test_ca_file());
    server_.start();
    options_.timeout_ms = 5000;
    for (const std::string& line : kStandardLines) options_.headers.push_back(line);
  }
  void TearDown() override {
    // The delegate is global and outlives the fixture, so it is cleared here, under its mutex,
    // before the members are destroyed.
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = nullptr;
  }

  // status and result stay the caller's variables, so a test can preset them and see whether the
  // transport wrote them or left them alone.
  std::string get(const std::string& url, int32_t& status, int32_t& result) {
    return curl_http_get(url.c_str(), &options_, status, result);
  }

  TestServer server_;
  HttpOptions options_;
};

TEST_F(TransportTest, GetSendsTheHeaderLinesInOrderOverHttp10) {
  server_.script("/v2/qrn/messages", ScriptedResponse::json(200, "{\"code\":0}"));
  int32_t status = 0;
  int32_t result = -1;
  const std::string body = get(server_.base_url() + "/v2/qrn/messages?zvid=0&pid=3", status, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "{\"code\":0}");
  const std::vector<ReceivedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v2/qrn/messages?zvid=0&pid=3");
  EXPECT_EQ(requests[0].version, "HTTP/1.0");
  // libcurl adds headers of its own, such as Host, so only the standard lines are picked out;
  // comparing the vectors then checks presence and order together.
  EXPECT_EQ(lines_among(requests[0], kStandardLines), kStandardLines);
}

TEST_F(TransportTest, PostAndPutSendTheirMethodWordAndExactlyBodyLenBytes) {
  struct Case {
    HttpMethod method;
    const char* word;
    const char* path;
  };
  const Case cases[] = {{HTTP_METHOD_POST, "POST", "/v1/qrn/token/bind"},
                        {HTTP_METHOD_PUT, "PUT", "/v1/qrn/token/unbind"}};
  // body_len, not the terminating NUL, says where the body ends.
  const std::string text = "{\"zvid\":1}trailing";
  options_.body = text.c_str();
  // The JSON object takes 10 of the 18 bytes in text, so the word trailing must not be sent.
  // options_.body is only a pointer, which is why text has to outlive the loop.
  options_.body_len = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    server_.clear_requests();
    int32_t result = -1;
    const std::string body =
        curl_http_post((server_.base_url() + c.path).c_str(), &options_, c.method, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(body, "{\"code\":0,\"data\":{\"machine_no\":\"machine-1\"}}");
    const std::vector<ReceivedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.word);
    EXPECT_EQ(requests[0].body, "{\"zvid\":1}");
    EXPECT_EQ(requests[0].header("Content-Length"), "10");
    EXPECT_EQ(lines_among(requests[0], kStandardLines), kStandardLines);
  }
}

TEST_F(TransportTest, RequestWithAHeaderLineHoldingCrOrLfIsNotSent) {
  const std::string body = "{}";
  options_.body = body.c_str();
  options_.body_len = 2;
  // CR LF, LF alone, CR alone and a value that is nothing but LF: either character by itself is
  // enough to refuse the line.
  for (const char* token : {"tok\r\nX-Injected: yes", "tok\nX-Injected: yes", "tok\rX", "\n"}) {
    SCOPED_TRACE(token);
    net_test::start_log_capture();
    options_.headers.back() = std::string("X-Lang: ") + token;
    int32_t status = 55;
    int32_t result = -1;
    EXPECT_EQ(get(server_.base_url() + "/v2/qrn/messages", status, result), "");
    EXPECT_EQ(result, kHeaderLineRefused);
    EXPECT_EQ(status, 0);
    // Reset because the GET has just stored kHeaderLineRefused; otherwise the POST check would
    // pass even if the POST wrote nothing.
    result = -1;
    EXPECT_EQ(curl_http_post((server_.base_url() + "/v1/qrn/token/bind").c_str(), &options_, HTTP_METHOD_POST, result),
              "");
    EXPECT_EQ(result, kHeaderLineRefused);
    EXPECT_TRUE(logged("[error] curl_http_get, header line refused."));
    EXPECT_TRUE(logged("[error] curl_http_post, header line refused."));
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(TransportTest, HeaderLinesWithAnEmptyValueAreSentInTheirPlace) {
  // An empty value, with or without a blank after the colon, arrives as the bare name and colon.
  // Handed to libcurl unchanged, such a line would not be sent at all, since libcurl reads it as a
  // wish to drop the header.
  options_.headers = {"X-Client-Type: 1", "Content-Type: application/json", "Authorization: Bearer tok-1",
                      "X-Prod-Ver: ", "X-Lang:"};
  int32_t status = 0;
  int32_t result = -1;
  get(server_.base_url() + "/v1/qrn/rule/messages", status, result);
  EXPECT_EQ(result, 0);
  const std::vector<std::string> sent = {"X-Client-Type: 1", "Content-Type: application/json",
                                         "Authorization: Bearer tok-1", "X-Prod-Ver:", "X-Lang:"};
  ASSERT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(lines_among(server_.requests()[0], sent), sent);
}

// libcurl sends a header with an empty value when the line is the name and a semicolon. Blanks and
// tabs after the colon count as nothing, while "Bearer " is a value and keeps its trailing blank.
// Only the first colon separates, and a line without a colon or without a name passes unchanged.
TEST(HeaderFormTest, OnlyALineWithNothingAfterItsColonTakesLibcurlsEmptyValueForm) {
  struct Case {
    const char* line;
    const char* form;
  };
  const Case cases[] = {
      {"X-Lang: en", "X-Lang: en"},
      {"X-Lang: ", "X-Lang;"},
      {"X-Lang:", "X-Lang;"},
      {"X-Lang: \t ", "X-Lang;"},
      {"Authorization: Bearer ", "Authorization: Bearer "},
      {"X-Prod-Ver: 1: 2", "X-Prod-Ver: 1: 2"},
      {"no colon", "no colon"},
      {":", ":"},
  };
  for (const Case& c : cases) EXPECT_EQ(curl_header_form(c.line), c.form) << c.line;
}

TEST_F(TransportTest, BodyWithNulBytesDeliveredInPiecesComesBackWhole) {
  std::string sent;
  // Each seventh byte is NUL, the first included, so code treating the body as a C string would
  // return nothing. At 1000 bytes a piece, the body takes 20 pieces.
  for (int i = 0; i < 20000; ++i) sent.push_back(static_cast<char>(i % 7 == 0 ? 0 : 'a' + i % 26));
  ScriptedResponse response = ScriptedResponse::json(200, sent);
  response.piece_size = 1000;
  server_.script("/pieces", response);
  int32_t status = 0;
  int32_t result = -1;
  const std::string body = get(server_.base_url() + "/pieces", status, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(body.size(), sent.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both 20000-byte strings.
  EXPECT_TRUE(body == sent);
}

TEST_F(TransportTest, WriteCallbackAppendsEveryPieceAndReportsItConsumed) {
  std::string response = "x";
  char piece[] = {'a', '\0', 'b', '\0'};
  EXPECT_EQ(write_response_body(piece, 1, 4, &response), 4u);
  // libcurl passes an element size and a count: 2 times 2 is again 4 bytes. The return value has
  // to be in bytes, since libcurl takes a differing amount as a write error.
  EXPECT_EQ(write_response_body(piece, 2, 2, &response), 4u);
  EXPECT_EQ(write_response_body(piece, 1, 0, &response), 0u);
  // 1 + 4 + 4 = 9 bytes. The length is given because the literal contains NULs, and the string
  // would otherwise end at the first of them.
  EXPECT_EQ(response, std::string("xa\0b\0a\0b\0", 9));
}

TEST_F(TransportTest, WriteCallbackTakesBodiesUpToTheLimitAndRefusesOneByteMore) {
  // Starts 3 bytes below the limit of 33554432, so the next three fill it exactly and a single
  // further byte goes over.
  std::string response(kMaxResponseBytes - 3, 'x');
  char piece[] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(write_response_body(piece, 1, 3, &response), 3u);
  EXPECT_EQ(response.size(), kMaxResponseBytes);
  EXPECT_FALSE(logged("[error] curl, response body over [33554432] bytes, read no further."));
  // Returning 0 for one byte makes libcurl stop the transfer. What had been gathered is dropped
  // too, so no truncated body is left behind.
  EXPECT_EQ(write_response_body(piece, 1, 1, &response), 0u);
  EXPECT_TRUE(response.empty());
  EXPECT_TRUE(logged("[error] curl, response body over [33554432] bytes, read no further."));
}

TEST_F(TransportTest, BodyOverTheLimitIsATransportFailureWithNothingOfIt) {
  server_.script("/big", ScriptedResponse::json(200, std::string(kMaxResponseBytes + 1, ' ')));
  int32_t status = 0;
  int32_t result = -1;
  const std::string body = get(server_.base_url() + "/big", status, result);
  EXPECT_EQ(result, CURLE_WRITE_ERROR);
  EXPECT_EQ(body, "");
  EXPECT_TRUE(logged("[error] curl, response body over [33554432] bytes, read no further."));
}

TEST_F(TransportTest, RequestEndsSoonAsAnEmptyAnswerOnceAbortIsRequested) {
  // The server answers late; the abort comes once it has the request, or before the first
  // byte of the answer's body has arrived.
  static std::atomic<bool> abort_now{false};
  options_.abort_requested = [] { return abort_now.load(); };
  struct Case {
    const char* name;
    ScriptedResponse response;
  };
  const std::vector<Case> cases = {
      {"answer held back", ScriptedResponse::json(200, "{\"code\":0}").after(std::chrono::seconds(30))},
      {"connection held open without an answer", ScriptedResponse::closed().after(std::chrono::seconds(30))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This reset and the next must come before the aborter starts: a leftover true flag, or an
    // earlier request still in the count, could abort this case before its own request reached the
    // server.
    abort_now = false;
    server_.clear_requests();
    server_.script("/held", c.response);
    std::thread aborter([this] {
      while (server_.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      abort_now = true;
    });
    int32_t status = 55;
    int32_t result = -1;
    const auto start = std::chrono::steady_clock::now();
    const std::string body = get(server_.base_url() + "/held", status, result);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    aborter.join();
    EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(body, "");
    // 4 s lies below the 5 s time-out and far below the 30 s delay, so a request that ended this
    // early was not ended by either.
    EXPECT_LT(took.count(), 4000) << "the time-out (5 s) ended it, not the abort";
  }
  // A request asked to end before it begins sends nothing further than its connection.
  abort_now = true;
  int32_t result = -1;
  EXPECT_EQ(curl_http_post((server_.base_url() + "/v1/qrn/token/bind").c_str(), &options_, HTTP_METHOD_POST, result),
            "");
  EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
  server_.stop();  // ends the delays at once
}

TEST_F(TransportTest, UnauthorizedAnswerIsNoTransportFailure) {
  server_.script("/v2/qrn/messages", ScriptedResponse::json(401, "{\"code\":401,\"msg\":\"expired\"}"));
  int32_t status = 0;
  int32_t result = -1;
  const std::string body = get(server_.base_url() + "/v2/qrn/messages", status, result);
  // result tells only whether the exchange worked; the 401 is left to status and body, which both
  // reach the caller.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status, 401);
  EXPECT_EQ(body, "{\"code\":401,\"msg\":\"expired\"}");
}

TEST_F(TransportTest, AbsentUrlLogsAndLeavesTheTransportResultAlone) {
  // Presets that tell two behaviours apart: a null URL sets status to 0 but leaves result at
  // 12345, so a caller that reads result must initialise it.
  int32_t status = 77;
  int32_t result = 12345;
  EXPECT_EQ(curl_http_get(nullptr, &options_, status, result), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, 12345);
  EXPECT_EQ(curl_http_post(nullptr, &options_, HTTP_METHOD_POST, result), "");
  EXPECT_EQ(result, 12345);
  EXPECT_TRUE(logged("[error] curl_http_get, url is empty."));
  EXPECT_TRUE(logged("[error] curl_http_post, url is empty."));
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(TransportTest, ServerThatAnswersTooLateTimesOut) {
  // Shortened from 5 s to keep the test quick; the 30 s delay still leaves a wide gap, so the
  // time-out comes first.
  options_.timeout_ms = 1000;
  server_.script("/slow", ScriptedResponse::json(200, "{\"code\":0}").after(std::chrono::seconds(30)));
  int32_t status = 55;
  int32_t result = -1;
  const std::string body = get(server_.base_url() + "/slow", status, result);
  EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(body, "");
  server_.stop();  // ends the delay at once
}

TEST_F(TransportTest, BrokenAnswersAreTransportFailuresWithTheBytesThatArrived) {
  struct Case {
    const char* name;
    ScriptedResponse response;
    int32_t expected_result;
    std::string expected_body;
  };
  // The expected codes come from helpers instead of fixed CURLE constants. In the second case the
  // first 8 bytes end just after the colon, and they are returned despite the failure, unlike a
  // body over the limit, which is dropped.
  const std::vector<Case> cases = {
      {"closed without an answer", ScriptedResponse::closed(), tarvik_test::closed_without_answer_result(), ""},
      {"body cut short", ScriptedResponse::cut_short("{\"code\":0,\"data\":{}}", 8),
       tarvik_test::cut_short_answer_result(),
       "{\"code\":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.script("/broken", c.response);
    int32_t status = 0;
    int32_t result = 0;
    const std::string body = get(server_.base_url() + "/broken", status, result);
    EXPECT_EQ(result, c.expected_result);
    EXPECT_EQ(body, c.expected_body);
  }
}

TEST_F(TransportTest, OnlyAServerCertifiedByTheConfiguredCaIsAccepted) {
  TestServer untrusted(TestServer::Kind::Untrusted);
  untrusted.start();
  struct Case {
    const char* name;
    const TestServer* server;
    std::string ca_file;
    bool succeeds;
  };
  std::vector<Case> cases = {
      {"test CA trusted", &server_, tarvik_test::test_ca_file(), true},
      {"server of another CA", &untrusted, tarvik_test::test_ca_file(), false},
  };
  // The empty ca_file leaves the decision to the default trust, so this case is added only where
  // that trust refuses the test CA.
  if (tarvik_test::default_trust_refuses_the_test_ca()) {
    cases.push_back({"test CA unknown to the default bundle", &server_, "", false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvik_test::set_environment("TARVIK_HARNESS_CA_FILE", c.ca_file);
    int32_t status = 0;
    int32_t result = -1;
    get(c.server->base_url() + "/v1/qrn/rule/messages", status, result);
    if (c.succeeds) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(status, 200);
    } else {
      EXPECT_EQ(result, CURLE_PEER_FAILED_VERIFICATION);
      EXPECT_EQ(status, 0);
    }
  }
  // Verification fails during the TLS handshake, before the HTTP request is sent. The same check
  // on server_ would not hold, because the first case succeeds there.
  EXPECT_EQ(untrusted.request_count(), 0u);
}

TEST_F(TransportTest, RedirectIsFollowedToHttpsButNeverToHttp) {
  TestServer https_target;
  https_target.start();
  TestServer http_target(TestServer::Kind::PlainHttp);
  http_target.start();
  // Both targets answer /landing, each with its own body, so the body alone shows which one a
  // redirect reached.
  http_target.script_always("/landing", ScriptedResponse::json(200, "{\"plain\":1}"));
  https_target.script_always("/landing", ScriptedResponse::json(200, "{\"tls\":1}"));

  server_.script("/moved", ScriptedResponse::redirect(https_target.base_url() + "/landing"));
  int32_t status = 0;
  int32_t result = -1;
  EXPECT_EQ(get(server_.base_url() + "/moved", status, result), "{\"tls\":1}");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status, 200);

  server_.script("/moved", ScriptedResponse::redirect(http_target.base_url() + "/landing"));
  const std::string body = get(server_.base_url() + "/moved", status, result);
  EXPECT_EQ(result, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(body.find("plain"), std::string::npos);
  // The body check alone could miss a request whose answer was thrown away; the count shows that
  // none arrived over plain HTTP.
  EXPECT_EQ(http_target.request_count(), 0u);
}

}  // namespace
}  // namespace Tarvik
