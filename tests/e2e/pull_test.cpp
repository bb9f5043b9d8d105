// The message pull, end to end: the library variant loaded as a host loads it, pulling from
// the test notification server on its background task.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/json_document.h"
#include "tests/e2e/client_fixture.h"
#include "tests/support/bounded_call.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

using PullTest = ClientTest;

// The 24 keys in alphabetical order. They are compared as a whole vector, so a missing, extra or
// misplaced key fails. Listed records have three more: id, reserved_int and reserved_text.
const std::vector<std::string> kCallbackKeys = {
    "ad_position_id", "ad_position_str", "box",         "create_time", "devid",    "expire_time",
    "ext",            "frequency",       "h5_url",      "icon_url",    "is_read",  "jump",
    "msg_class",      "msg_type",        "nid",         "pid",         "pop_type", "received_time",
    "remark",         "show_frequency",  "sticky",      "sticky_expire", "title",  "zvid"};

// The keys of a callback text, in order, each checked to hold a JSON string.
std::vector<std::string> string_member_keys(const std::string& json) {
  jsondoc::JsonDocument doc(json);
  std::vector<std::string> keys;
  std::string key;
  while (doc.NextKey(key)) {
    std::string value;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; the walk goes on
    // and reports every bad member.
    EXPECT_TRUE(doc.Get(key, value)) << key << " is not a string in " << json;
    keys.push_back(key);
  }
  return keys;
}

// The result of Get is not checked, so a caller that needs the key to be there must test the
// returned text itself.
std::string member(const std::string& json, const std::string& key) {
  jsondoc::JsonDocument doc(json);
  std::string value;
  doc.Get(key, value);
  return value;
}

std::string ids_of(const UsageEvent& event) { return member(event.payload, "ids"); }

// Ids are joined by commas, so "a,b,c" has two commas and counts 3. An empty text counts 1 as
// well, so this cannot tell none from one.
long id_count(const UsageEvent& event) {
  const std::string ids = ids_of(event);
  return std::count(ids.begin(), ids.end(), ',') + 1;
}

TEST_F(PullTest, BindStartsTheTaskWhichDeliversDeviceAndUserMessages) {
  // Every field its own value, so that one left out, blanked or taken from another shows.
  MessageElement device = message_with_id("1234567890123456789");
  device.create_time = 100;
  device.expire_time = 50;
  device.sticky_expire = 0;
  device.sticky = 1;
  device.title = "50%_off for \"all\"";
  device.remark = "a/b (c)";
  device.h5_url = "https://h5.test/p?q=1";
  device.icon_url = "https://img.test/i.png";
  device.jump = "app://open/2";
  device.ad_position_id = "12";
  device.ad_position_str = "3,4";
  device.msg_type = 2;
  device.msg_class = 5;
  device.box = 6;
  device.pop_type = 7;
  device.frequency = 8;
  device.show_frequency = 9;
  device.ext_json = R"({"k":[1,"x"]})";
  MessageElement user = message_with_id("9000000000000000001");
  primary->store().add_message(0, device);
  primary->store().add_message(7, user);
  ASSERT_EQ(init(), RET_OK);
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(lib.bindToken(7, "secret-token"), RET_OK);
  ASSERT_TRUE(messages().wait_containing("\"nid\"", 2));
  const int64_t after = std::time(nullptr);

  const std::vector<std::string> texts = messages().all();
  ASSERT_EQ(texts.size(), 2u);
  for (const std::string& text : texts) EXPECT_EQ(string_member_keys(text), kCallbackKeys);
  // The host gets the texts as they came; the store holds their stored form (below).
  const std::map<std::string, std::string> device_text = {
      {"ad_position_id", "12"}, {"ad_position_str", "3,4"}, {"box", "6"}, {"create_time", "100"},
      {"devid", "device-1"}, {"expire_time", "150"}, {"ext", R"({"k":[1,"x"]})"}, {"frequency", "8"},
      {"h5_url", "https://h5.test/p?q=1"}, {"icon_url", "https://img.test/i.png"}, {"is_read", "0"},
      {"jump", "app://open/2"}, {"msg_class", "5"}, {"msg_type", "2"}, {"nid", "1234567890123456789"},
      {"pid", "3"}, {"pop_type", "7"}, {"remark", "a/b (c)"}, {"show_frequency", "9"}, {"sticky", "1"},
      {"sticky_expire", "100"}, {"title", "50%_off for \"all\""}, {"zvid", "0"}};
  for (const auto& [key, value] : device_text) EXPECT_EQ(member(texts[0], key), value) << key;
  const std::string received_time = member(texts[0], "received_time");
  ASSERT_FALSE(received_time.empty());
  EXPECT_GE(std::stoll(received_time), before);
  EXPECT_LE(std::stoll(received_time), after);
  EXPECT_EQ(member(texts[1], "nid"), "9000000000000000001");
  EXPECT_EQ(member(texts[1], "zvid"), "7");

  ASSERT_TRUE(log_lines().wait_containing("process revoke msg ids=", 2));
  const std::vector<StoredRow> rows = stored_rows();
  ASSERT_EQ(rows.size(), 2u);
  const std::map<std::string, std::string> device_row = {
      {"ad_position_id", "12"}, {"ad_position_str", "3,4"}, {"box", "6"}, {"create_time", "100"},
      {"devid", "device-1"}, {"expire_time", "150"}, {"ext", R"({"k":/[1,"x"/]})"}, {"frequency", "8"},
      {"h5_url", "https:////h5.test//p?q=1"}, {"icon_url", "https:////img.test//i.png"}, {"is_read", "0"},
      {"jump", "app:////open//2"}, {"msg_class", "5"}, {"msg_type", "2"}, {"nid", "1234567890123456789"},
      {"pid", "3"}, {"pop_type", "7"}, {"received_time", received_time}, {"remark", "a//b /(c/)"},
      {"show_frequency", "9"}, {"sticky", "1"}, {"sticky_expire", "100"}, {"title", "50/%/_off for \"all\""},
      {"zvid", "0"}};
  for (const auto& [column, value] : device_row) EXPECT_EQ(rows[0].at(column), value) << column;
  EXPECT_EQ(rows[1].at("nid"), "9000000000000000001");
  EXPECT_EQ(rows[1].at("zvid"), "7");

  // Listed again, the texts are those the host was handed, not their stored form.
  std::vector<char> buffer(1 << 16);
  const int32_t length = lib.queryNotifications("{}", buffer.data(), static_cast<int32_t>(buffer.size()));
  ASSERT_GT(length, 0);
  jsondoc::JsonDocument listed(std::string(buffer.data(), static_cast<size_t>(length)));
  ASSERT_EQ(listed.GetArraySize(), 2);
  const std::string device_record = listed[0].ToString();
  ASSERT_EQ(member(device_record, "nid"), "1234567890123456789");
  for (const auto& [key, value] : device_text) EXPECT_EQ(member(device_record, key), value) << key;
}

TEST_F(PullTest, RequestCarriesTheQueryAndTheFiveHeaderLines) {
  ASSERT_EQ(init("a&zvid=5"), RET_OK);
  // Set before bindToken, which starts the task; otherwise the first pull could leave without the
  // flag.
  lib.setKTQIgnoreMsg(true);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls(primary.server, 1));
  const ReceivedRequest pull = primary->requests_to("/v2/qrn/messages").at(0);
  EXPECT_EQ(pull.method, "GET");
  // A signature holding "&" or "=" is encoded, so it cannot add query keys.
  EXPECT_EQ(pull.query, "zvid=0&client_sign=a%26zvid%3D5&pid=3&m_pid=9&ignore_msg=1");
  // Keeps the five lines under test and drops what the HTTP client adds by itself, such as Host.
  // The order of arrival is kept, so the comparison checks the order too, and a repeated line
  // would fail it.
  std::vector<std::string> standard;
  for (const std::string& line : pull.header_lines) {
    for (const char* name : {"X-Client-Type:", "Content-Type:", "Authorization:", "X-Prod-Ver:", "X-Lang:"}) {
      if (line.rfind(name, 0) == 0) standard.push_back(line);
    }
  }
  EXPECT_EQ(standard, (std::vector<std::string>{"X-Client-Type: 1", "Content-Type: application/json",
                                                "Authorization: Bearer tok", "X-Prod-Ver: 1.2",
                                                "X-Lang: en"}));
}

TEST_F(PullTest, AMessageAlreadyStoredMakesNoCallbackButIsStillReported) {
  const std::string body = "{\"code\":0,\"data\":{\"machine_no\":\"machine-1\",\"list\":[" +
                           message_with_id("5555555555").to_json() + "]}}";
  // A fixed answer in place of the server's message store, so that every pull returns the same
  // message again.
  primary->script_always("/v2/qrn/messages", ScriptedResponse::json(200, body));
  ASSERT_EQ(init(), RET_OK);
  // Taken before the bind, so that the first pull is counted. Both waits below count from this
  // mark: 1 is the first pull, 3 is that one and two more after the restart.
  const RecordMark mark = mark_records();
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls_ended(mark, 1));
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);
  ASSERT_EQ(lib.startTimeTask(0, true), RET_OK);
  ASSERT_TRUE(wait_for_pulls_ended(mark, 3));
  // One callback over three or more pulls, but an obtain event for each pull. The event count has
  // a lower bound only, because the task may have pulled again by now.
  EXPECT_EQ(messages().size(), 1u);
  const std::vector<UsageEvent> obtained = events_with_action("obtain");
  ASSERT_GE(obtained.size(), 3u);
  for (const UsageEvent& e : obtained) {
    EXPECT_EQ(e.event, "ktq_p_s_m");
    EXPECT_EQ(ids_of(e), "5555555555");
    EXPECT_EQ(e.count, 1);
  }
  EXPECT_EQ(stored_rows().size(), 1u);
}

TEST_F(PullTest, ObtainEventsComeInBatchesOfFifty) {
  for (int i = 0; i < 120; ++i) primary->store().add_message(0, message_with_id(std::to_string(100000 + i)));
  // A page larger than the 120 messages, so that one pull brings them all and the batches come
  // from the client, not from the paging.
  primary->store().set_page_size(200);
  ASSERT_EQ(init(), RET_OK);
  const RecordMark mark = mark_records();
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls_ended(mark, 1));
  EXPECT_EQ(messages().count_containing("\"nid\""), 120u);
  const std::vector<UsageEvent> obtained = events_with_action("obtain");
  ASSERT_EQ(obtained.size(), 3u);
  EXPECT_EQ(id_count(obtained[0]), 50);
  EXPECT_EQ(id_count(obtained[1]), 50);
  EXPECT_EQ(id_count(obtained[2]), 20);
  // The ids run from 100000 to 100119. Two batches of 50 take the first 100, so the third starts
  // at 100100.
  EXPECT_EQ(ids_of(obtained[2]).substr(0, 6), "100100");
  // This line marks a full batch, so it comes twice; the last batch of 20 is sent without it.
  EXPECT_EQ(log_lines().count_containing("pull_msgs_impl, call vx event obtain max."), 2u);
}

TEST_F(PullTest, RemainingMessagesArePulledInAtMostThreePasses) {
  // remain_num stays at 5 however often the client asks, so nothing in the answers ends the loop;
  // the client's own bound of three must.
  primary->script_always("/v2/qrn/messages",
                         ScriptedResponse::json(200, R"({"code":0,"data":{"machine_no":"machine-1","remain_num":5,"list":[]}})"));
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs, continue: 3"));
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);
  // Counted after the stop. There are as many "continue" lines as pulls, so the line also follows
  // the third pull, after which none is made.
  EXPECT_EQ(pulls_received(primary.server), 3u);
  EXPECT_EQ(log_lines().count_containing("pull_msgs, continue: "), 3u);
}

// With a user bound the pass pulls once for the device and once for the user. Each pull gets a 401
// and each 401 calls the host, which makes two calls for two pulls.
TEST_F(PullTest, ExpiredTokenWithAUserBoundCallsTheHostTwiceAndEndsThePass) {
  primary->script_always("/v2/qrn/messages", ScriptedResponse::json(401, R"({"code":401})"));
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(7, "expired-token"), RET_OK);
  // The wait accepts two or more; the exact count is checked after the release, when no further
  // call can come.
  ASSERT_TRUE(wait_until([] { return token_expired_calls() >= 2; }));
  ASSERT_EQ(lib.releaseSDK(), RET_OK);  // returns after the task's end: its pass is over
  EXPECT_EQ(token_expired_calls().load(), 2);
  EXPECT_EQ(pulls_received(primary.server), 2u);
  EXPECT_FALSE(log_lines().contains("pull_msgs, continue"));
  // The token itself must not appear in any log line.
  EXPECT_FALSE(log_lines().contains("expired-token"));
}

TEST_F(PullTest, ChangedMachineNumberRegistersAgainAndSavesTheRow) {
  // Scripted for one request: the first registration yields machine "x", and the second gets the
  // server's usual answer. The pull then reports "machine-1", and that difference sets off the
  // second bind request.
  primary->script("/v1/qrn/token/bind", ScriptedResponse::with_code("0"));  // machine "x"
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, machine change [x] -> [machine-1]."));
  // The list is handled after the change of machine, so this line shows that the pull got past the
  // second registration before the task is stopped.
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, list size="));
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);
  EXPECT_EQ(primary->requests_to("/v1/qrn/token/bind").size(), 2u);
  EXPECT_EQ(token_row().at("machine_no"), "machine-1");
}

TEST_F(PullTest, MachineChangeRegistersAgainOnlyForTheUserThePullWasFor) {
  // The task's first pull, made for user 7, answers late with a new machine number; the host
  // changes the user meanwhile. The server must not hear that pull's registration after the
  // host's own: neither an empty token, nor user 7 again after its unbind. The pull's answer
  // is held until the change has returned, or until the server has received the change's
  // request, whose answer then comes late.
  struct Case {
    const char* name;
    bool pull_answered_during_the_change;
    int32_t (*change)(HostLibrary&);
    std::string registration;  // the host's, as path and bearer
  };
  auto unbind = [](HostLibrary& l) { return l.unbindToken(); };
  const std::vector<Case> cases = {
      {"unbind answered before the pull", false, unbind, "/v1/qrn/token/unbind Bearer tok-7"},
      {"unbind answered after the pull", true, unbind, "/v1/qrn/token/unbind Bearer tok-7"},
      {"another user bound", false, [](HostLibrary& l) { return l.bindToken(8, "tok-8"); },
       "/v1/qrn/token/bind Bearer tok-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(init(), RET_OK);
    std::promise<void> pull_may_answer;
    primary->script("/v2/qrn/messages",
                    ScriptedResponse::json(200, R"({"code":0,"data":{"machine_no":"machine-2","list":[]}})")
                        .until(pull_may_answer.get_future().share()));
    const std::string path = c.registration.substr(0, c.registration.find(' '));
    primary->script(path, ScriptedResponse::json(200, R"({"code":0,"data":{"machine_no":"machine-1"}})")
                              .after(c.pull_answered_during_the_change ? 3000ms : 0ms));
    const RecordMark mark = mark_records();
    ASSERT_EQ(lib.bindToken(7, "tok-7"), RET_OK);
    ASSERT_TRUE(wait_for_pulls(primary.server, 1));
    primary->clear_requests();  // from here on: the host's change, then anything the pull sends
    CallInBackground<int32_t> changed(c.name, [&] { return c.change(lib); });
    if (c.pull_answered_during_the_change) {
      ASSERT_TRUE(wait_until([&] { return primary->requests_to(path).size() == 1; }));
    } else {
      ASSERT_TRUE(changed.returned_within(20s));
    }
    pull_may_answer.set_value();
    ASSERT_TRUE(log_lines().wait_for([&](const std::vector<std::string>& lines) {
      for (size_t i = mark.log_lines; i < lines.size(); ++i) {
        if (lines[i].find("pull_msgs_impl, list size=") != std::string::npos) return true;
      }
      return false;
    }));  // the first pull is over, its registration with it
    EXPECT_EQ(changed.result(), RET_OK);
    std::vector<std::string> registrations;
    for (const ReceivedRequest& request : primary->requests()) {
      if (request.path != "/v2/qrn/messages") registrations.push_back(request.path + " " + request.header("Authorization"));
    }
    EXPECT_EQ(registrations, std::vector<std::string>{c.registration});
    ASSERT_EQ(lib.releaseSDK(), RET_OK);
    primary->clear_scripts();
  }
}

TEST_F(PullTest, ExpiryOrRevocationCallsTheHostOnceWithAnEmptyText) {
  MessageElement doomed = message_with_id("77777");
  // The expiry is a span: 1000 + 10 = 1010. Both messages are first delivered and stored as usual,
  // so that the second half has rows to remove.
  doomed.create_time = 1000;
  doomed.expire_time = 10;
  primary->store().add_message(0, doomed);
  primary->store().add_message(0, message_with_id("88888"));
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(messages().wait_containing("\"nid\"", 2));
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);

  primary->store().set_server_time(1500);  // 77777 expired at 1010
  primary->store().set_revoke_msg_ids({"88888"});
  // Drops the two delivery texts, so that what is recorded next belongs to the second half.
  messages().clear();
  ASSERT_EQ(lib.startTimeTask(0, true), RET_OK);
  // Waits for a callback, not for its content: the expected text is empty, so there is nothing to
  // search for.
  ASSERT_TRUE(messages().wait_for([](const std::vector<std::string>& t) { return !t.empty(); }));
  ASSERT_TRUE(log_lines().wait_containing("process revoke msg ids=[88888], ret=[1]."));
  ASSERT_EQ(lib.releaseSDK(), RET_OK);  // the task has ended: the file is read undisturbed
  const std::vector<std::string> texts = messages().all();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "");
  // Both rows are gone, 77777 through its expiry and 88888 through the revocation list.
  EXPECT_TRUE(stored_rows().empty());
}

TEST_F(PullTest, NothingIsPulledWithoutAToken) {
  ASSERT_EQ(init(), RET_OK);
  // The task is started directly, without bindToken, so it runs while no token is known.
  ASSERT_EQ(lib.startTimeTask(0, true), RET_OK);
  // Three lines, to show that the task keeps running and goes on refusing, not just at its first
  // attempt.
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, no token", 3));
  ASSERT_EQ(lib.stopTimeTask(), RET_OK);
  EXPECT_EQ(pulls_received(primary.server), 0u);
  EXPECT_FALSE(log_lines().contains("pull_msgs, continue"));
}

TEST_F(PullTest, AFailingPrimaryMovesThePullToTheFallback) {
  primary->script_always("/v2/qrn/messages", ScriptedResponse::with_code("141000"));
  // The message is put on the fallback alone, so its arrival proves which server answered.
  fallback->store().add_message(0, message_with_id("31313131"));
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(messages().wait_containing("31313131"));
  EXPECT_TRUE(log_lines().contains("specified error=[141000]."));
}

// A message element as raw JSON with some members changed: each change gives a member's raw
// JSON value, or kAbsent to leave the member out.
const std::string kAbsent = "absent";
std::string element_with(const std::string& id, const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::pair<std::string, std::string>> members = {
      {"id", id},          {"ad_position_id", "\"1\""}, {"frequency", "2"},      {"msg_class", "1"},
      {"show_frequency", "3"}, {"msg_type", "1"},          {"create_time", "1700000000"}, {"title", "\"t\""},
      {"box", "4"},        {"pop_type", "5"},           {"sticky", "0"},          {"sticky_expire", "0"},
      {"expire_time", "86400"}};
  for (const auto& [name, value] : changes) {
    for (auto it = members.begin(); it != members.end(); ++it) {
      if (it->first != name) continue;
      if (value == kAbsent) {
        members.erase(it);
      } else {
        it->second = value;
      }
      break;
    }
  }
  std::string text = "{";
  for (const auto& [name, value] : members) text += (text.size() > 1 ? "," : "") + ("\"" + name + "\":") + value;
  return text + "}";
}

// The handed-over message text whose nid is id; empty when none came.
std::string message_with_nid(const std::string& id) {
  for (const std::string& text : messages().all()) {
    if (!text.empty() && member(text, "nid") == id) return text;
  }
  return "";
}

TEST_F(PullTest, AMissingOrEmptyIntegerMemberTakesItsDefaultAndTheMessageIsStoredAndHandedOver) {
  struct Case {
    const char* member;
    std::string value;   // raw JSON, or kAbsent
    std::string taken;   // what the record and the row hold
  };
  const std::vector<Case> cases = {
      {"ad_position_id", kAbsent, "0"}, {"ad_position_id", "\"\"", "0"}, {"box", kAbsent, "0"},
      {"pop_type", "\"\"", "0"},        {"show_frequency", kAbsent, "0"}, {"frequency", "\"\"", "0"},
      {"sticky", kAbsent, "0"},
      // The answer's server time, so that the message does not expire by it at once.
      {"create_time", kAbsent, "1700000500"}, {"create_time", "\"\"", "1700000500"},
  };
  primary->store().set_server_time(1700000500);
  for (size_t i = 0; i < cases.size(); ++i) {
    primary->store().add_message(0, element_with(std::to_string(8100000 + i), {{cases[i].member, cases[i].value}}));
  }
  ASSERT_EQ(init(), RET_OK);
  const RecordMark mark = mark_records();
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls_ended(mark, 1));
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  const std::vector<StoredRow> rows = stored_rows();
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string id = std::to_string(8100000 + i);
    SCOPED_TRACE(std::string(c.member) + " " + c.value);
    EXPECT_EQ(rows[i].at("nid"), id);
    EXPECT_EQ(rows[i].at(c.member), c.taken);
    const std::string text = message_with_nid(id);
    ASSERT_FALSE(text.empty()) << "not handed over";
    EXPECT_EQ(member(text, c.member), c.taken);
    EXPECT_TRUE(log_lines().contains("pull_msgs_impl, nid=[" + id + "] has no " + c.member + ", [" + c.taken +
                                     "] taken."));
    if (std::string(c.member) == "create_time") {
      EXPECT_EQ(rows[i].at("expire_time"), "1700086900");
    }
  }
}

TEST_F(PullTest, WithoutAServerTimeAMissingCreateTimeIsTheWallClock) {
  primary->store().add_message(0, element_with("8200001", {{"create_time", kAbsent}, {"expire_time", "60"}}));
  ASSERT_EQ(init(), RET_OK);
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(messages().wait_containing("8200001"));
  const int64_t after = std::time(nullptr);
  const std::string created = member(message_with_nid("8200001"), "create_time");
  ASSERT_FALSE(created.empty());
  EXPECT_GE(std::stoll(created), before);
  EXPECT_LE(std::stoll(created), after);
  EXPECT_EQ(member(message_with_nid("8200001"), "expire_time"), std::to_string(std::stoll(created) + 60));
}

TEST_F(PullTest, AnIntegerMemberThatIsNoNumberKeepsItsMessageFromTheStoreAndTheHost) {
  struct Case {
    const char* id;
    const char* member;
    const char* value;
  };
  const std::vector<Case> refused = {
      {"8300002", "box", "\"abc\""}, {"8300003", "sticky", "\"1x\""}, {"8300004", "create_time", "\"soon\""},
      {"8300005", "ad_position_id", "\" \""}, {"8300006", "frequency", "[1]"}};
  primary->store().add_message(0, element_with("8300001", {}));
  for (const Case& c : refused) primary->store().add_message(0, element_with(c.id, {{c.member, c.value}}));
  primary->store().add_message(0, element_with("8300007", {}));
  ASSERT_EQ(init(), RET_OK);
  const RecordMark mark = mark_records();
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls_ended(mark, 1));
  ASSERT_EQ(lib.releaseSDK(), RET_OK);

  // The others of the answer, in the same chunk, are stored and handed over.
  std::vector<std::string> handed;
  for (const std::string& text : messages().all()) handed.push_back(member(text, "nid"));
  EXPECT_EQ(handed, (std::vector<std::string>{"8300001", "8300007"}));
  const std::vector<StoredRow> rows = stored_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("nid"), "8300001");
  EXPECT_EQ(rows[1].at("nid"), "8300007");
  for (const Case& c : refused) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(log_lines().contains(std::string("pull_msgs_impl, nid=[") + c.id + "], " + c.member + "=["));
  }
  // Every element of the answer was obtained, the refused ones too.
  std::string reported;
  for (const UsageEvent& e : events_with_action("obtain")) reported += ids_of(e) + ",";
  EXPECT_EQ(reported, "8300001,8300002,8300003,8300004,8300005,8300006,8300007,");
}

// The file change counter of an SQLite database: it grows by one with every transaction that
// wrote the file.
uint32_t file_change_counter(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[28] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  return (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) | (uint32_t{header[26]} << 8) | header[27];
}

TEST_F(PullTest, ManyNewMessagesAreStoredInAFewTransactions) {
  constexpr int kMessages = 600;
  for (int i = 0; i < kMessages; ++i) primary->store().add_message(0, message_with_id(std::to_string(8400000 + i)));
  primary->store().set_page_size(kMessages);
  ASSERT_EQ(init(), RET_OK);
  const uint32_t before = file_change_counter(data.file("tarvik.db"));
  const RecordMark mark = mark_records();
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls_ended(mark, 1));
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  const uint32_t after = file_change_counter(data.file("tarvik.db"));
  EXPECT_EQ(stored_rows().size(), static_cast<size_t>(kMessages));
  EXPECT_EQ(messages().count_containing("\"nid\""), static_cast<size_t>(kMessages));
  // A few chunks and the token row's saves, not one transaction per message.
  EXPECT_LT(after - before, 20u);
}

// A host whose MsgCallback, at the first message, makes the library stop.
HostLibrary* stopping_library = nullptr;
void (*stop_action)(HostLibrary&) = nullptr;
std::atomic<bool> stop_done{false};
void record_and_stop(const char* text, void* context) {
  record_message(text, context);
  if (!stop_done.exchange(true)) stop_action(*stopping_library);
}

TEST_F(PullTest, AStopOrExitWhileAnAnswerIsStoredEndsItAndSendsNoFurtherPull) {
  struct Case {
    const char* name;
    void (*stop)(HostLibrary&);
  };
  const std::vector<Case> cases = {
      {"exitSDK", [](HostLibrary& l) { l.exitSDK(); }},
      {"stopTimeTask", [](HostLibrary& l) { l.stopTimeTask(); }},
  };
  constexpr int kAnswer = 1000;
  primary->store().set_page_size(kAnswer);
  stopping_library = &lib;
  int next_id = 8500000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    std::set<std::string> sent;
    for (int i = 0; i < 2 * kAnswer; ++i) {
      sent.insert(std::to_string(next_id));
      primary->store().add_message(0, message_with_id(std::to_string(next_id++)));
    }
    primary->clear_requests();
    messages().clear();
    stop_action = c.stop;
    stop_done = false;
    ASSERT_EQ(lib.initSDK("brand", 3, "device-1", "en", "1.2", folder.path().c_str(), record_and_stop, nullptr, 9,
                          nullptr),
              RET_OK);
    ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
    ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, stop requested, "));
    call_that_must_return("releaseSDK", [&] { EXPECT_EQ(lib.releaseSDK(), RET_OK); });

    std::set<std::string> handed;
    for (const std::string& text : messages().all()) {
      if (!text.empty()) {
        EXPECT_TRUE(handed.insert(member(text, "nid")).second) << "handed over twice";
      }
    }
    std::set<std::string> stored;
    const std::vector<TextRow> rows = TestDb(folder.file("tarvik.db"), TestDb::Mode::kReadOnly)
                                          .rows("select nid from T_NOTIFICATION")
                                          .value_or(std::vector<TextRow>{});
    for (const TextRow& row : rows) stored.insert(row.at("nid"));
    // What was stored was handed over, and nothing else; the rest of the answer was dropped.
    EXPECT_EQ(handed, stored);
    EXPECT_GT(stored.size(), 0u);
    EXPECT_LT(stored.size(), static_cast<size_t>(kAnswer));
    // The second page stays with the server: no pull asked for it.
    EXPECT_EQ(pulls_received(primary.server), 1u);
    EXPECT_EQ(primary->store().pending(0), static_cast<size_t>(kAnswer));
    primary->store().clear_messages(0);
  }
}

TEST_F(PullTest, ExitEndsAPullInFlightSoTheReleaseNeedNotWaitForItsTimeOut) {
  primary->script_always("/v2/qrn/messages", no_messages_answer().after(30s));
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib.bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls(primary.server, 1));
  const auto start = std::chrono::steady_clock::now();
  lib.exitSDK();
  call_that_must_return("releaseSDK", [&] { EXPECT_EQ(lib.releaseSDK(), RET_OK); });
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The request's time-out is 5 s, and as many again on the fallback after a failure.
  EXPECT_LT(took.count(), 3000);
  EXPECT_TRUE(log_lines().contains("pull_msgs_impl, http_code=[0]"));
  EXPECT_FALSE(log_lines().contains("switch host="));
  EXPECT_EQ(fallback->request_count(), 0u);
  primary->stop();  // ends the delay at once
}

}  // namespace
}  // namespace tarvik_test
