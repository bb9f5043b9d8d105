// Binding and releasing the user, end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/store_access.h"
#include "tests/support/bounded_call.h"

namespace tarvik_test {
namespace {

using BindingTest = ClientTest;

TEST_F(BindingTest, NullTokenIsRefusedWithoutALogLineAlsoBeforeInit) {
  log_lines().clear();
  EXPECT_EQ(lib.bindToken(5, nullptr), RET_ERROR);
  ASSERT_EQ(init(), RET_OK);
  // Drops whatever init logged, so that the count below covers the second call alone.
  log_lines().clear();
  EXPECT_EQ(lib.bindToken(5, nullptr), RET_ERROR);
  EXPECT_EQ(log_lines().size(), 0u);
}

TEST_F(BindingTest, BindBeforeInitAnswersNeedInitAndStoresNothing) {
  log_lines().clear();
  EXPECT_EQ(lib.bindToken(5, "tok"), RET_NEED_INIT);
  std::vector<std::string> logged;
  for (const std::string& line : log_lines().all()) logged.push_back(log_message(line));
  // The whole log is compared, which also fixes the order: the call is logged with its id but not
  // its token, and only then is the missing init reported.
  EXPECT_EQ(logged, (std::vector<std::string>{"bindToken, zvId=[5]", "need init!"}));
  EXPECT_EQ(primary->request_count(), 0u);
}

TEST_F(BindingTest, EmptyTokenIsStoredRefusedAndSendsNothing) {
  ASSERT_EQ(init(), RET_OK);
  EXPECT_EQ(lib.bindToken(5, ""), RET_ERROR);
  // Counted before the unbind below, because an unbind sends a request of its own.
  EXPECT_EQ(primary->request_count(), 0u);
  EXPECT_EQ(lib.unbindToken(), RET_OK);  // id 5 is held, so there is something to unbind
}

TEST_F(BindingTest, TokenThatWouldSplitItsHeaderLineIsRefusedAndChangesNothing) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "tok"), RET_OK);
  const StoredRow saved = token_row();
  // Covers CR LF and a bare LF inside the token, a lone CR at its end, and a token that is nothing
  // but a line feed. The last two inject no header, yet they are refused as well.
  for (const char* token : {"tok\r\nX-Injected: yes", "tok\nX-Injected: yes", "tok\r", "\n"}) {
    SCOPED_TRACE(token);
    log_lines().clear();
    EXPECT_EQ(lib.bindToken(8, token), RET_ERROR);
    EXPECT_TRUE(log_lines().contains("bindToken, token invalid!"));
  }
  // The one bind request is that of user 7, so none of the four refused tokens reached the server.
  EXPECT_EQ(primary->requests_to("/v1/qrn/token/bind").size(), 1u);
  EXPECT_EQ(token_row(), saved);
  // Neither id nor token changed in memory: the unbind is the first user's.
  ASSERT_EQ(lib.unbindToken(), RET_OK);
  const std::vector<ReceivedRequest> unbinds = primary->requests_to("/v1/qrn/token/unbind");
  ASSERT_EQ(unbinds.size(), 1u);
  EXPECT_EQ(unbinds[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(unbinds[0].body, R"({"zvid":7,"client_sign":"device-1","pid":3,"push_token":""})");
  for (const ReceivedRequest& request : primary->requests()) EXPECT_EQ(request.header("X-Injected"), "");
}

TEST_F(BindingTest, StoredTokenThatWouldSplitItsHeaderLineNeverReachesTheServer) {
  // A row in clear, as an older version wrote it, damaged or planted.
  ASSERT_EQ(init(), RET_OK);
  // The library is released before its store is edited, so that the init below starts from the
  // changed row.
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  // char(13, 10) makes SQLite put a real CR LF into the token, which a plain SQL literal with
  // backslashes would not do.
  exec_on_store(data.file("tarvik.db"),
                "delete from T_TOKEN; insert into T_TOKEN (zvid, devid, token, machine_no) values "
                "(7, 'device-1', 'tok' || char(13, 10) || 'X-Injected: yes', 'machine-1')");
  ASSERT_EQ(init(), RET_OK);
  // No bind has started the task here, so this start answers RET_OK. With interval 0 the task
  // pulls without pause and the refusals repeat quickly.
  ASSERT_EQ(lib.startTimeTask(0, true), RET_OK);
  // Waiting for four refusals lets the task go past its first attempt, so a switch to the fallback
  // server after repeated failures would show in the checks below.
  ASSERT_TRUE(log_lines().wait_containing("curl_http_get, header line refused.", 4));
  EXPECT_EQ(primary->request_count(), 0u);
  EXPECT_EQ(fallback->request_count(), 0u);
  // Nothing was sent, so no server failed: the request layer stays on the primary.
  EXPECT_FALSE(log_lines().contains("curl error=["));
}

TEST_F(BindingTest, EmptyLanguageAndVersionStillSendAllFiveHeaderLines) {
  // Calls initSDK directly because the fixture's init passes a language and a version that are not
  // empty.
  ASSERT_EQ(lib.initSDK("brand", 3, "device-1", "", "", data.path().c_str(), record_message, nullptr, 9,
                        record_token_expired),
            RET_OK);
  ASSERT_EQ(lib.bindToken(7, "tok"), RET_OK);
  const std::vector<ReceivedRequest> binds = primary->requests_to("/v1/qrn/token/bind");
  ASSERT_EQ(binds.size(), 1u);
  std::vector<std::string> standard;
  for (const std::string& line : binds[0].header_lines) {
    // Keeps the lines that begin with one of the five names, since the HTTP client adds headers of
    // its own. They are collected in the order received, so the comparison below checks the order
    // too. The empty ones matter because libcurl leaves out a header given as a name and a colon
    // with no value.
    for (const char* name : {"X-Client-Type:", "Content-Type:", "Authorization:", "X-Prod-Ver:", "X-Lang:"}) {
      if (line.rfind(name, 0) == 0) standard.push_back(line);
    }
  }
  EXPECT_EQ(standard, (std::vector<std::string>{"X-Client-Type: 1", "Content-Type: application/json",
                                                "Authorization: Bearer tok", "X-Prod-Ver:", "X-Lang:"}));
}

TEST_F(BindingTest, BindSendsTheRegistrationAndSavesTheRow) {
  // The quote in the device id shows up in the body below as an escaped quote, so a body built by
  // plain joining would fail.
  ASSERT_EQ(init("dev\"ice"), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "secret-token"), RET_OK);
  const std::vector<ReceivedRequest> binds = primary->requests_to("/v1/qrn/token/bind");
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(binds[0].method, "POST");
  EXPECT_EQ(binds[0].body,
            R"({"zvid":7,"client_sign":"dev\"ice","pid":3,"push_token":"","push_channel":1})");
  const StoredRow row = token_row();
  EXPECT_EQ(row.at("zvid"), "7");
  EXPECT_EQ(row.at("machine_no"), "machine-1");
  EXPECT_EQ(row.at("token").find("secret-token"), std::string::npos);  // protected at rest
}

TEST_F(BindingTest, RefusedBindRestoresTheSavedUser) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "first-token"), RET_OK);
  // Scripted after the first bind, so that user 7 is already registered and saved when the server
  // refuses user 8.
  primary->script("/v1/qrn/token/bind", ScriptedResponse::with_code("1"));
  log_lines().clear();
  EXPECT_EQ(lib.bindToken(8, "second-token"), RET_RESPONSE_ERROR);
  EXPECT_TRUE(log_lines().contains("bind_svr_token, error=[202]."));
  EXPECT_EQ(token_row().at("zvid"), "7");
  // The restored user is the one the next request authenticates as.
  primary->clear_requests();
  ASSERT_EQ(lib.unbindToken(), RET_OK);
  const std::vector<ReceivedRequest> unbinds = primary->requests_to("/v1/qrn/token/unbind");
  ASSERT_EQ(unbinds.size(), 1u);
  EXPECT_EQ(unbinds[0].header("Authorization"), "Bearer first-token");
  EXPECT_EQ(unbinds[0].body, R"({"zvid":7,"client_sign":"device-1","pid":3,"push_token":""})");
}

TEST_F(BindingTest, BindWithTheTaskStoppedStartsItWithTheDefaultInterval) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "tok"), RET_OK);
  // This line is there as soon as the bind returns, because the bind itself starts the task. The
  // next one is written by the task's own thread and has to be waited for.
  EXPECT_TRUE(log_lines().contains("startTimeTask, inerval=[300], force=[0]"));
  EXPECT_TRUE(log_lines().wait_containing("back_task, start"));
}

TEST_F(BindingTest, RunningTaskIsAskedForAPullOnlyWhenAUserChanged) {
  struct Case {
    int32_t zvid;
    const char* token;
    bool pull_now;
  };
  // The rows run in order and each is compared with the user the row before it left behind. The
  // third keeps the token new-tok, so only its id differs. The last changes both id and token and
  // still asks for no pull, because its id is 0.
  const std::vector<Case> cases = {
      {7, "tok", false},      // same id and token
      {7, "new-tok", true},   // new token for id 7
      {9, "new-tok", true},   // new id
      {0, "other", false},    // a change to id 0
  };
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "tok"), RET_OK);
  // Pulling at every check, the task shows each check by a pull; a check that finds pull_now
  // logs the line before its pull.
  ASSERT_EQ(lib.startTimeTask(0, true), RET_ALREADY_RUNNING);
  // A running total, because the log is not cleared between the cases: the expected counts are 0,
  // 1, 2 and 2.
  size_t pulls_asked = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(lib.bindToken(c.zvid, c.token), RET_OK);
    if (c.pull_now) ++pulls_asked;
    // The second pull begun after the bind returned comes from a check that began after it.
    const size_t bound = log_lines().size();
    ASSERT_TRUE(log_lines().wait_for([bound](const std::vector<std::string>& lines) {
      size_t begun = 0;
      // The pull line for id 0 is the one counted because it appears whichever user is bound, 7
      // and 9 as well as 0.
      for (size_t i = bound; i < lines.size(); ++i) begun += lines[i].find("pull_msgs_impl zvid=[0].") != std::string::npos;
      return begun >= 2;
    })) << c.token;
    // Compared for equality, so a pull nobody should have asked for fails the test just as a
    // missing one does.
    EXPECT_EQ(log_lines().count_containing("right now, pull message."), pulls_asked) << c.zvid << " " << c.token;
  }
}

TEST_F(BindingTest, UnbindWithoutAUserIsRefusedWithoutContactingTheServer) {
  ASSERT_EQ(init(), RET_OK);
  EXPECT_EQ(lib.unbindToken(), RET_PARAM_INVALID);
  EXPECT_TRUE(log_lines().contains("unbindToken, invalid zvid!"));
  EXPECT_EQ(primary->request_count(), 0u);
}

TEST_F(BindingTest, UnbindForgetsTheUserAndTheTaskSendsNoMorePulls) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "tok"), RET_OK);
  ASSERT_EQ(lib.unbindToken(), RET_OK);
  // Unbinding keeps the row and blanks it: the id becomes 0 and the token an empty text.
  const StoredRow row = token_row();
  EXPECT_EQ(row.at("zvid"), "0");
  EXPECT_EQ(row.at("token"), "");
  const std::vector<ReceivedRequest> unbinds = primary->requests_to("/v1/qrn/token/unbind");
  ASSERT_EQ(unbinds.size(), 1u);
  EXPECT_EQ(unbinds[0].method, "PUT");
  // Stopped before the pulls are counted, so that the task does not add to them meanwhile. It also
  // lets the start below answer RET_OK instead of RET_ALREADY_RUNNING.
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);
  const size_t pulls = pulls_received(primary.server);
  ASSERT_EQ(lib.startTimeTask(0, true), RET_OK);
  // Without this wait an unchanged count could merely mean that the restarted task had not come
  // round to pulling yet.
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, no token", 2));
  EXPECT_EQ(pulls_received(primary.server), pulls);
}

TEST_F(BindingTest, RefusedUnbindKeepsTheUser) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "tok"), RET_OK);
  // The server is reached and answers, but with a code other than 0. That counts as a refusal, and
  // the saved user must survive it.
  primary->script("/v1/qrn/token/unbind", ScriptedResponse::with_code("5"));
  EXPECT_EQ(lib.unbindToken(), RET_RESPONSE_ERROR);
  EXPECT_EQ(token_row().at("zvid"), "7");
}

// A host whose logging helper binds the user again from inside the delegate, once, at the
// line of a bind request: that thread is inside a registration already.
HostLibrary* binding_library = nullptr;
std::atomic<bool> bound_from_delegate{false};
std::atomic<int32_t> bind_inside_delegate{-100};
void delegate_binding_again(const char* line) {
  record_log_line(line);
  if (log_message(line) == "bind_svr_token" && !bound_from_delegate.exchange(true)) {
    bind_inside_delegate = binding_library->bindToken(7, "tok");
  }
}

TEST_F(BindingTest, BindFromTheLogDelegateInsideABindOnTheSameThreadIsRefusedAndTheOuterGoesOn) {
  ASSERT_EQ(init(), RET_OK);
  binding_library = &lib;
  lib.setLoggerDelegate(delegate_binding_again);
  int32_t outer = -100;
  call_that_must_return("bindToken", [&] { outer = lib.bindToken(7, "tok"); });
  lib.setLoggerDelegate(record_log_line);
  EXPECT_EQ(outer, RET_OK);
  EXPECT_EQ(bind_inside_delegate.load(), RET_ERROR);
  EXPECT_EQ(primary->requests_to("/v1/qrn/token/bind").size(), 1u);
}

TEST_F(BindingTest, NoLogLineHoldsTheToken) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "very-secret-token"), RET_OK);
  // Lets two pulls finish first, so that the log also holds the lines written while pulling with
  // the token.
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, list size=", 2));
  primary->script("/v1/qrn/token/bind", ScriptedResponse::json(401, R"({"code":401})"));
  // The result does not matter here; the call is made for the lines that a bind answered with 401
  // writes.
  lib.bindToken(7, "very-secret-token-2");
  ASSERT_EQ(lib.unbindToken(), RET_OK);
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  // The first token is the beginning of the second, so this one search finds either of them.
  EXPECT_EQ(log_lines().count_containing("very-secret-token"), 0u);
}

}  // namespace
}  // namespace tarvik_test
