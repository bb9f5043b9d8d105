// The host's callbacks against the exports that change who may be called: once
// setVireonDelegate has returned, the delegate it replaced is neither running on another
// thread nor called again; once an unbind or a bind of another user has returned, no message
// of the earlier user reaches the MsgCallback (a pull's answer for that user is still stored
// for that user).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/support/bounded_call.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

class HostCallbacksTest : public ClientTest {};

// A delegate whose calls last a while, and that counts every moment it ran after the host
// was told it had been replaced.
std::atomic<bool> delegate_replaced{false};
std::atomic<bool> inside_slow_delegate{false};
std::atomic<int> calls_after_replacement{0};
void slow_delegate(const char*, const char*, const char*, int32_t) {
  if (delegate_replaced) ++calls_after_replacement;
  inside_slow_delegate = true;
  std::this_thread::sleep_for(30ms);
  inside_slow_delegate = false;
  if (delegate_replaced) ++calls_after_replacement;
}

TEST_F(HostCallbacksTest, ReplacedVireonDelegateIsNeverRunningOrCalledOnceTheReplacementReturned) {
  struct Case {
    const char* name;
    VireonDelegate replacement;
  };
  const std::vector<Case> cases = {{"cleared", nullptr}, {"replaced", record_event}};
  // Many small pages, each pull's answer reported in several batches.
  for (int n = 0; n < 5000; ++n) primary->store().add_message(0, message_with_id(std::to_string(6100000000 + n)));
  primary->store().set_page_size(120);
  ASSERT_EQ(init(), RET_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_replaced = false;
    calls_after_replacement = 0;
    lib.setVireonDelegate(slow_delegate);
    if (&c == &cases.front()) {
      ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
      ASSERT_EQ(lib.startTimeTask(0, true), RET_ALREADY_RUNNING);
    }
    ASSERT_TRUE(wait_until([] { return inside_slow_delegate.load(); })) << "the pulls reported no event";
    call_that_must_return("setVireonDelegate", [&] { EXPECT_EQ(lib.setVireonDelegate(c.replacement), RET_OK); });
    delegate_replaced = true;
    std::this_thread::sleep_for(300ms);  // more batches of the same answers, and more pulls
    EXPECT_EQ(calls_after_replacement.load(), 0);
  }
}

// The answer of a pull that brings one message.
ScriptedResponse answer_with_message(const std::string& id) {
  return ScriptedResponse::json(
      200, R"({"code":0,"data":{"machine_no":"machine-1","list":[{"id":")" + id +
               R"(","create_time":1900000000,"expire_time":200000000,"sticky_expire":0,"sticky":0,"title":"t",)"
               R"("remark":"r","ad_position_id":1,"box":1,"pop_type":0,"frequency":0,"show_frequency":0,)"
               R"("msg_type":"1","msg_class":"1"}]}})");
}

TEST_F(HostCallbacksTest, MessageOfAUserNoLongerBoundIsStoredForThatUserButNotHandedOver) {
  struct Case {
    const char* name;
    std::function<int32_t(HostLibrary&)> change;
  };
  const std::vector<Case> cases = {
      {"unbindToken", [](HostLibrary& l) { return l.unbindToken(); }},
      {"bindToken of another user", [](HostLibrary& l) { return l.bindToken(8, "tok8"); }},
  };
  int next_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(init(), RET_OK);
    const std::string id = std::to_string(7300000000 + next_id++);
    primary->clear_scripts();
    primary->clear_requests();
    // The device-wide pull answers at once; the answer to user 7's pull is held back.
    primary->script("/v2/qrn/messages", no_messages_answer());
    primary->script("/v2/qrn/messages", answer_with_message(id).after(1500ms));
    primary->script_always("/v2/qrn/messages", no_messages_answer());
    const RecordMark mark = mark_records();
    ASSERT_EQ(lib.bindToken(7, "tok7"), RET_OK);
    ASSERT_TRUE(wait_for_pulls(primary.server, 2)) << "user 7's pull was not sent";
    ASSERT_EQ(c.change(lib), RET_OK);

    ASSERT_TRUE(wait_for_pulls_ended(mark, 2)) << "user 7's pull did not end";
    EXPECT_FALSE(messages().contains(id)) << "handed over after the user was unbound";
    EXPECT_TRUE(log_lines().contains("pull_msgs_impl, user [7] no longer bound, nid=[" + id + "] not handed over."));
    EXPECT_EQ(stored_rows("nid = '" + id + "' and zvid = 7").size(), 1u);
    ASSERT_EQ(lib.releaseSDK(), RET_OK);
  }
}

}  // namespace
}  // namespace tarvik_test
