// The test notification server's own answers, which every later end-to-end test relies on.
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "client/net/transport.h"
#include "tests/net/net_test_fixture.h"
#include "tests/support/bounded_call.h"
#include "tests/support/environment.h"

namespace Tarvik {
namespace {

using tarvik_test::MessageElement;
using tarvik_test::TestServer;

// Every test gets a running server of its own, since gtest builds a fresh fixture per test;
// queues, scripts and the request log are not shared.
class TestServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik_test::set_environment("TARVIK_HARNESS_CA_FILE", tarvik_test::test_ca_file());
    server_.start();
  }
  // Checks with EXPECT because ASSERT needs a function returning void; after a failure the body is
  // still returned. result starts at -1, so a transport that left it unwritten would fail the
  // check.
  std::string get(const std::string& target) {
    int32_t status = 0;
    int32_t result = -1;
    HttpOptions options;
    options.timeout_ms = 5000;
    const std::string body = curl_http_get((server_.base_url() + target).c_str(), &options, status, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status, 200);
    return body;
  }
  TestServer server_;
};

// With three messages and a page size of 2, the first pull hands out two and reports 3 - 2 = 1
// remaining; the second hands out the last and reports 0. The message of user 0 stays out of both.
TEST_F(TestServerTest, PullsDeliverEachUsersQueueInPagesWithWhatRemains) {
  server_.store().set_page_size(2);
  // Ids of 19 digits lie beyond 2^53, where a double can no longer tell these neighbours apart, so
  // a lossy conversion would show in the answers.
  for (const char* id : {"1000000000000000001", "1000000000000000002", "1000000000000000003"}) {
    server_.store().add_message(7, MessageElement{id});
  }
  server_.store().add_message(0, "{\"id\":42}");
  server_.store().set_server_time(1700000500);
  server_.store().set_revoke_msg_ids({"11", "12"});

  const std::string first = get("/v2/qrn/messages?zvid=7&client_sign=abc");
  EXPECT_NE(first.find("\"remain_num\":1,"), std::string::npos) << first;
  EXPECT_NE(first.find("\"id\":1000000000000000001,"), std::string::npos);
  EXPECT_NE(first.find("\"id\":1000000000000000002,"), std::string::npos);
  EXPECT_NE(first.find("\"server_time\":1700000500"), std::string::npos);
  EXPECT_NE(first.find("\"revoke_msg_ids\":[11,12]"), std::string::npos);
  EXPECT_EQ(first.find("\"id\":42"), std::string::npos);

  const std::string second = get("/v2/qrn/messages?zvid=7");
  EXPECT_NE(second.find("\"remain_num\":0,"), std::string::npos) << second;
  EXPECT_NE(second.find("\"id\":1000000000000000003,"), std::string::npos);
  EXPECT_EQ(server_.store().pending(7), 0u);
  EXPECT_EQ(server_.store().pending(0), 1u);

  // The same ids given as text: the answer then carries them as one quoted string instead of the
  // array [11,12].
  server_.store().set_revoke_msg_ids_text("11,12");
  EXPECT_EQ(get("/v2/qrn/messages?zvid=0"),
            "{\"code\":0,\"data\":{\"machine_no\":\"machine-1\",\"remain_num\":0,"
            "\"server_time\":1700000500,\"revoke_msg_ids\":\"11,12\",\"list\":[{\"id\":42}]}}");
}

TEST_F(TestServerTest, RuleRequestsAnswerTheRuleList) {
  // The title is r"1, whose quote has to be escaped to keep the answer valid JSON.
  server_.store().set_rules({tarvik_test::RuleElement{5, 100, 50, 0, "r\"1"}});
  const std::string expected =
      "{\"code\":0,\"data\":{\"list\":[{\"rid\":5,\"template\":{\"create_time\":100,"
      "\"expire_time\":50,\"sticky_expire\":0,\"title\":\"r\\\"1\"}}]}}";
  EXPECT_EQ(get("/v1/qrn/rule/messages?pid=3&zvid=0&client_sign=abc"), expected);
  EXPECT_EQ(get("/v2/qrn/rule/messages?pid=3&zvid=0&client_sign=abc&language=en"), expected);
}

TEST_F(TestServerTest, ExchangesTellThatAHeldAnswerLeftOnlyOnceReleased) {
  std::promise<void> release;
  server_.script("/slow", tarvik_test::ScriptedResponse::json(200, "{}").until(release.get_future().share()));
  tarvik_test::CallInBackground<std::string> slow("GET /slow", [this] { return get("/slow"); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The held request must be logged before the next two are sent, or the order of the received
  // entries would be left to chance.
  while (server_.request_count() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server_.request_count(), 1u);
  get("/v1/qrn/rule/messages?pid=3");
  get("/v2/qrn/rule/messages?pid=3");  // not asked for below
  release.set_value();
  slow.result();
  // Only the paths asked for are listed, so the v2 call is missing, and the entries carry no
  // query: ?pid=3 is gone.
  EXPECT_EQ(server_.exchanges({"/slow", "/v1/qrn/rule/messages"}),
            (std::vector<std::string>{"received /slow", "received /v1/qrn/rule/messages",
                                      "answered /v1/qrn/rule/messages", "answered /slow"}));
  server_.clear_requests();
  EXPECT_TRUE(server_.exchanges({"/slow"}).empty());
}

}  // namespace
}  // namespace Tarvik
