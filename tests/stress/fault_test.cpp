// Faults around the library: a server that dies or breaks off in the middle of a pull, a
// second process holding the database locked, and a damaged database file. Each failure is
// reported, nothing is corrupted, and the next pull after the fault brings the messages.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/locking_process.h"
#include "tests/stress/stress_fixture.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

using FaultTest = StressTest;

struct BrokenAnswer {
  const char* name;
  ScriptedResponse response;
};

void PrintTo(const BrokenAnswer& answer, std::ostream* out) { *out << answer.name; }

class BrokenAnswerTest : public StressTest, public ::testing::WithParamInterface<BrokenAnswer> {};

// The body a broken answer announces: a whole message element, of which the client must
// store nothing when the body does not arrive whole.
std::string announced_body() {
  return "{\"code\":0,\"data\":{\"machine_no\":\"machine-1\",\"list\":[" + MessageElement("6199999999").to_json() +
         "]}}";
}

TEST_P(BrokenAnswerTest, PullFailureIsReportedAndTheNextPullBringsTheMessage) {
  // Both servers break off the first pull; after that they answer from their stores.
  primary->script("/v2/qrn/messages", GetParam().response);
  fallback->script("/v2/qrn/messages", GetParam().response);
  for (TestServer* server : {&primary.server, &fallback.server}) {
    MessageElement element("6100000001");
    element.create_time = 1900000000;
    element.expire_time = 200000000;
    server->store().add_message(0, element);
  }
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("curl error=["));
  ASSERT_EQ(lib->startTimeTask(0, true), RET_ALREADY_RUNNING);

  // The host hears of the message once its insert ran; the file is read only after the
  // release, so that no reader here holds up the library's writes.
  ASSERT_TRUE(messages().wait_containing("6100000001")) << logged_text();
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(integrity(), "ok");
  const std::map<StoredKey, int> counts = stored_counts();
  EXPECT_EQ(counts.count({0, "6199999999"}), 0u);
  EXPECT_EQ(counts.at({0, "6100000001"}), 1);
  EXPECT_EQ(messages().count_containing("6100000001"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pulls, BrokenAnswerTest,
    ::testing::Values(BrokenAnswer{"CutShort", ScriptedResponse::cut_short(announced_body(), 40)},
                      BrokenAnswer{"ClosedWithoutAnswer", ScriptedResponse::closed()},
                      BrokenAnswer{"CutShortInPieces", [] {
                                     ScriptedResponse r = ScriptedResponse::cut_short(announced_body(), 200);
                                     r.piece_size = 7;
                                     return r;
                                   }()}),
    [](const ::testing::TestParamInfo<BrokenAnswer>& info) { return std::string(info.param.name); });

TEST_F(FaultTest, ServerStoppedWhileItDelaysAPullMovesThePullToTheFallback) {
  make_pulls_slow(3s);
  MessageElement element("6200000001");
  element.create_time = 1900000000;
  element.expire_time = 200000000;
  fallback->store().add_message(0, element);
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(wait_for_pulls(primary.server, 1));

  primary->stop();  // the delayed answer never comes
  ASSERT_TRUE(log_lines().wait_containing("curl error=["));
  ASSERT_TRUE(messages().wait_containing("6200000001"));
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(stored_counts().count({0, "6200000001"}), 1u);
}

TEST_F(FaultTest, DatabaseLockedByAnotherProcessFailsThePullAndThePullAfterTheLockRecovers) {
  auto element = [](const char* id) {
    MessageElement e(id);
    e.create_time = 1900000000;
    e.expire_time = 200000000;
    return e;
  };
  ASSERT_EQ(init(), RET_OK);
  LockingProcess locker(db_file());
  ASSERT_TRUE(locker.wait_locked());

  primary->store().add_message(0, element("7100000001"));
  // The server took the user, the store could not save it: bound for this run all the same.
  ASSERT_EQ(lib->bindToken(0, "tok"), RET_ERROR);
  EXPECT_TRUE(log_lines().contains("bindToken, the bound user was not saved!"));
  ASSERT_TRUE(log_lines().wait_containing("pull_msgs_impl, insert nid=[7100000001], ret=["));

  ASSERT_TRUE(locker.release());
  primary->store().add_message(0, element("7100000002"));
  ASSERT_EQ(lib->startTimeTask(0, true), RET_ALREADY_RUNNING);
  ASSERT_TRUE(messages().wait_containing("7100000002")) << logged_text();
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(stored_counts().at({0, "7100000002"}), 1);
}

TEST_F(FaultTest, DatabaseLockedBrieflyByAnotherProcessDelaysThePullsWritesWithoutLosingThem) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(0, "tok"), RET_OK);
  ASSERT_TRUE(log_lines().wait_containing("process expired msg, time="));  // the first pull is over
  LockingProcess locker(db_file());
  ASSERT_TRUE(locker.wait_locked());

  MessageElement element("7300000001");
  element.create_time = 1900000000;
  element.expire_time = 200000000;
  primary->store().add_message(0, element);
  const size_t pulls = pulls_received(primary.server);
  ASSERT_EQ(lib->startTimeTask(0, true), RET_ALREADY_RUNNING);  // pulls again at its next check
  ASSERT_TRUE(wait_for_pulls(primary.server, pulls + 1));
  // Well within the lock-wait budget, and long enough for the pull's store work to meet the lock.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(messages().contains("7300000001")) << "the pull did not meet the lock";
  ASSERT_TRUE(locker.release());

  ASSERT_TRUE(messages().wait_containing("7300000001")) << logged_text();
  EXPECT_FALSE(log_lines().contains("insert nid=[7300000001]")) << logged_text();
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(stored_counts().at({0, "7300000001"}), 1);
}

TEST_F(FaultTest, HostInsertIntoADatabaseLockedByAnotherProcessFailsAndKeepsTheStoredCopy) {
  const std::string message =
      R"({"nid":"host-1","create_time":1,"expire_time":1,"title":"%s","remark":"","icon_url":"","h5_url":"",)"
      R"("jump":"","box":1,"pop_type":1,"show_frequency":1,"frequency":1,"sticky":0,"sticky_expire":0,)"
      R"("msg_type":"1","ad_position_id":1})";
  auto with_title = [&](const std::string& title) {
    std::string text = message;
    return text.replace(text.find("%s"), 2, title);
  };
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->insertNotification(with_title("first").c_str()), RET_OK);
  {
    LockingProcess locker(db_file());
    ASSERT_TRUE(locker.wait_locked());
    EXPECT_EQ(lib->insertNotification(with_title("second").c_str()), RET_ERROR);
    ASSERT_TRUE(locker.release());
  }
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(integrity(), "ok");
  const std::vector<StoredRow> rows = stored_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("title"), "first");
}

struct DamagedFile {
  const char* name;
  std::string bytes;
};

void PrintTo(const DamagedFile& file, std::ostream* out) { *out << file.name; }

class DamagedDatabaseTest : public StressTest, public ::testing::WithParamInterface<DamagedFile> {};

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_P(DamagedDatabaseTest, InitFailsWith102AndLeavesTheFileAsItWas) {
  {
    std::ofstream out(db_file(), std::ios::binary);
    out << GetParam().bytes;
  }
  EXPECT_EQ(init(), RET_DB_OPEN_FAILED);
  EXPECT_TRUE(log_lines().contains("initSDK, error=[102]."));
  EXPECT_EQ(lib->queryNotificationUnreadCount(), RET_NEED_INIT);
  EXPECT_EQ(lib->bindToken(0, "tok"), RET_NEED_INIT);
  EXPECT_EQ(lib->releaseSDK(), RET_NEED_INIT);
  EXPECT_EQ(file_bytes(db_file()), GetParam().bytes);
}

// Bytes of a pseudo-random pattern, the same in every run.
std::string garbage(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDatabaseTest,
    ::testing::Values(DamagedFile{"Garbage", garbage(8192)},
                      DamagedFile{"TextInstead", std::string(3000, 'x') + "not a database\n"},
                      DamagedFile{"HeaderThenGarbage", std::string("SQLite format 3", 16) + garbage(4096 - 16)}),
    [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik_test

namespace tarvik_test {
namespace {

// The user ids and tokens of the pulls the server received from the given one on.
std::vector<std::string> pulled_users(TestServer& server, size_t from) {
  std::vector<std::string> users;
  const std::vector<ReceivedRequest> pulls = server.requests_to("/v2/qrn/messages");
  for (size_t i = from; i < pulls.size(); ++i) {
    const std::string zvid = pulls[i].query_value("zvid");
    if (zvid != "0") users.push_back(zvid + " " + pulls[i].header("Authorization"));
  }
  return users;
}

TEST_F(FaultTest, BindRefusedWhileTheStoreIsLockedLeavesTheEarlierUserBoundAndSaved) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(7, "tok7"), RET_OK);
  ASSERT_EQ(lib->startTimeTask(0, true), RET_ALREADY_RUNNING);
  LockingProcess locker(db_file());
  ASSERT_TRUE(locker.wait_locked());
  const ScriptedResponse refusal = ScriptedResponse::json(200, R"({"code":1,"data":{"machine_no":"m"}})");
  primary->script("/v1/qrn/token/bind", refusal);
  fallback->script("/v1/qrn/token/bind", refusal);

  EXPECT_EQ(lib->bindToken(8, "tokB"), RET_RESPONSE_ERROR);
  const size_t from = primary->requests_to("/v2/qrn/messages").size();
  ASSERT_TRUE(wait_for_pulls(primary.server, from + 4));
  for (const std::string& user : pulled_users(primary.server, from)) EXPECT_EQ(user, "7 Bearer tok7");
  ASSERT_TRUE(locker.release());
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  EXPECT_EQ(token_row().at("zvid"), "7");
}

TEST_F(FaultTest, BindAndUnbindWhoseTokenRowCannotBeWrittenAnswerAnErrorAndActForThisRun) {
  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(7, "tok7"), RET_OK);
  ASSERT_EQ(lib->startTimeTask(0, true), RET_ALREADY_RUNNING);
  LockingProcess locker(db_file());
  ASSERT_TRUE(locker.wait_locked());

  // The server took user 8, the store still holds 7: not RET_OK, and pulls go for 8.
  EXPECT_EQ(lib->bindToken(8, "tok8"), RET_ERROR);
  EXPECT_TRUE(log_lines().contains("bindToken, the bound user was not saved!"));
  size_t from = primary->requests_to("/v2/qrn/messages").size();
  ASSERT_TRUE(wait_for_pulls(primary.server, from + 4));
  const std::vector<std::string> after_bind = pulled_users(primary.server, from + 2);
  ASSERT_FALSE(after_bind.empty());
  for (const std::string& user : after_bind) EXPECT_EQ(user, "8 Bearer tok8");

  // The server forgot user 8, the store still holds 7: not RET_OK, and no pull uses a token.
  const RecordMark mark = mark_records();
  EXPECT_EQ(lib->unbindToken(), RET_ERROR);
  EXPECT_TRUE(log_lines().contains("unbindToken, the unbound user was not saved!"));
  ASSERT_TRUE(log_lines().wait_for([&](const std::vector<std::string>& lines) {
    for (size_t i = mark.log_lines; i < lines.size(); ++i) {
      if (lines[i].find("pull_msgs_impl, no token") != std::string::npos) return true;
    }
    return false;
  }));
  from = primary->requests_to("/v2/qrn/messages").size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(primary->requests_to("/v2/qrn/messages").size(), from);

  ASSERT_TRUE(locker.release());
  ASSERT_EQ(lib->releaseSDK(), RET_OK);  // the release's save writes what this run knows
  EXPECT_EQ(token_row().at("zvid"), "0");
  EXPECT_EQ(token_row().at("token"), "");
}

}  // namespace
}  // namespace tarvik_test
