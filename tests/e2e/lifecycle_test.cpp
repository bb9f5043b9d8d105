// The lifecycle exports, through the library loaded as a host loads it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/e2e/store_access.h"
#include "tests/support/older_schema.h"
#include "tests/support/temp_dir.h"

namespace tarvik_test {
namespace {

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { lib.setLoggerDelegate(record_log_line); }

  int32_t init(const std::string& dir) {
    return lib.initSDK("brand", 3, "sign", "en", "1.2", dir.c_str(), record_message, nullptr, 9,
                       record_token_expired);
  }
  std::vector<std::string> messages_logged() const {
    std::vector<std::string> out;
    for (const std::string& line : log_lines().all()) out.push_back(log_message(line));
    return out;
  }

  HostLibrary lib;
  TempDir dir;
};

TEST_F(LifecycleTest, InitLogsVersionThenSettingsAndSucceeds) {
  log_lines().clear();
  ASSERT_EQ(init(dir.path()), RET_OK);
  const std::vector<std::string> lines = messages_logged();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tarvik sdk version=[1.0.0.0]");
  EXPECT_EQ(lines[1],
            "initSDK, brand=[brand], pid=[3], ClientSign=[sign], lang=[en], prodVer=[1.2], dir=[" +
                dir.path() + "], m_pid=[9].");
  EXPECT_EQ(lines.back(), "initSDK, success!");
  struct stat st;
  EXPECT_EQ(stat(dir.file("tarvik.db").c_str(), &st), 0);
}

TEST_F(LifecycleTest, InitRefusesEachNullTextAndHeaderValuesThatSplitLinesWithoutOpeningAnything) {
  const std::string d = dir.path();
  struct Case {
    const char *brand, *sign, *lang, *ver, *folder;
  };
  const std::vector<Case> cases = {{nullptr, "s", "l", "v", d.c_str()},
                                   {"b", nullptr, "l", "v", d.c_str()},
                                   {"b", "s", nullptr, "v", d.c_str()},
                                   {"b", "s", "l", nullptr, d.c_str()},
                                   {"b", "s", "l", "v", nullptr},
                                   // lang and prodVer become header lines
                                   {"b", "s", "en\r\nX-Injected: yes", "v", d.c_str()},
                                   {"b", "s", "en\n", "v", d.c_str()},
                                   {"b", "s", "l", "1.2\rX", d.c_str()},
                                   {"b", "s", "l", "\n1.2", d.c_str()}};
  for (const Case& c : cases) {
    log_lines().clear();
    EXPECT_EQ(lib.initSDK(c.brand, 1, c.sign, c.lang, c.ver, c.folder, nullptr, nullptr, 0, nullptr),
              RET_PARAM_INVALID);
    const std::vector<std::string> lines = messages_logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("tarvik sdk version=[", 0), 0u);
    EXPECT_EQ(lines[1], "initSDK, param invalid!");
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("tarvik.db").c_str(), &st), 0);
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, InitAcceptsEmptyTextsAndNullCallbacks) {
  EXPECT_EQ(lib.initSDK("", 0, "", "", "", dir.path().c_str(), nullptr, nullptr, 0, nullptr), RET_OK);
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
}

TEST_F(LifecycleTest, InitWhereTheDatabaseCannotBeMadeFailsWith102AndStaysUninitialised) {
  std::ofstream(dir.file("plain-file")) << "x";
  log_lines().clear();
  EXPECT_EQ(init(dir.file("plain-file") + "/below"), RET_DB_OPEN_FAILED);
  EXPECT_TRUE(log_lines().contains("[error] "));
  EXPECT_EQ(messages_logged().back(), "initSDK, error=[102].");
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, InitOnAGarbageFileFailsWith102AndGivesSQLitesReason) {
  std::ofstream(dir.file("tarvik.db"), std::ios::binary) << std::string(4096, 'G');
  log_lines().clear();
  EXPECT_EQ(init(dir.path()), RET_DB_OPEN_FAILED);
  const std::vector<std::string> lines = messages_logged();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"sql prepare, error=[26] file is not a database.", "create table T_TOKEN failed!",
                                      "initSDK, error=[102]."}));
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, TokenRowThatCannotBeSavedIsLoggedAndTheResultsStay) {
  ASSERT_EQ(init(dir.path()), RET_OK);
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  exec_on_store(dir.file("tarvik.db"),
                "CREATE TRIGGER refuse BEFORE INSERT ON T_TOKEN BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const std::vector<std::string> refused = {"sql step, error=[1811] constraint failed.", "save_token, error=[-1]."};
  auto refusal_logged = [&](const std::vector<std::string>& lines) {
    return std::search(lines.begin(), lines.end(), refused.begin(), refused.end()) != lines.end();
  };
  log_lines().clear();
  EXPECT_EQ(init(dir.path()), RET_OK);
  EXPECT_TRUE(refusal_logged(messages_logged()));
  log_lines().clear();
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
  EXPECT_TRUE(refusal_logged(messages_logged()));
}

TEST_F(LifecycleTest, InitWithAnEmptyFolderIsRefused) {
  EXPECT_EQ(init(""), RET_DB_OPEN_FAILED);
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, ReleaseBeforeInitAndTwiceAnswersNeedInit) {
  log_lines().clear();
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
  EXPECT_EQ(messages_logged(), std::vector<std::string>{"need init!"});
  EXPECT_TRUE(log_lines().contains("[error] "));
  ASSERT_EQ(init(dir.path()), RET_OK);
  log_lines().clear();
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
  EXPECT_EQ(messages_logged(), (std::vector<std::string>{"stopTimeTask", "releaseSDK, success!"}));
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, InitAndReleaseCycle) {
  for (int cycle = 0; cycle < 5; ++cycle) {
    ASSERT_EQ(init(dir.path()), RET_OK) << cycle;
    ASSERT_EQ(lib.releaseSDK(), RET_OK) << cycle;
  }
}

TEST_F(LifecycleTest, SecondInitWithoutReleaseKeepsTheLibraryUsable) {
  ASSERT_EQ(init(dir.path()), RET_OK);
  TempDir other;
  ASSERT_EQ(init(other.path()), RET_OK);
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, SettersAndExitWorkBeforeInit) {
  log_lines().clear();
  lib.exitSDK();
  EXPECT_EQ(lib.setVireonDelegate(record_event), RET_OK);
  lib.setKTQIgnoreMsg(true);
  lib.setKTQIgnoreMsg(false);
  EXPECT_EQ(messages_logged(),
            (std::vector<std::string>{"exitSDK.", "setVireonDelegate", "setKTQIgnoreMsg, bIgnoreMsg=[1].",
                                      "setKTQIgnoreMsg, bIgnoreMsg=[0]."}));
}

TEST_F(LifecycleTest, NewLoggerDelegateReceivesItsOwnLineAndNullDropsLines) {
  log_lines().clear();
  EXPECT_EQ(lib.setLoggerDelegate(record_log_line), RET_OK);
  EXPECT_EQ(messages_logged(), std::vector<std::string>{"setLoggerDelegate"});
  EXPECT_EQ(lib.setLoggerDelegate(nullptr), RET_OK);
  lib.exitSDK();
  EXPECT_EQ(log_lines().size(), 1u);
}

constexpr const char kOlderRow[] = "INSERT INTO T_NOTIFICATION (nid, zvid) VALUES ('old', 0);";

std::vector<std::string> columns_of(const std::string& path) {
  sqlite3* db = nullptr;
  std::vector<std::string> columns;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA table_info(T_NOTIFICATION)",
        [](void* out, int, char** values, char**) {
          static_cast<std::vector<std::string>*>(out)->push_back(values[1]);
          return 0;
        },
        &columns, nullptr);
  }
  sqlite3_close(db);
  return columns;
}

TEST_F(LifecycleTest, InitOnAnOlderDatabaseAddsTheMissingColumns) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("tarvik.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kOlderNotificationTable, nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kOlderRow, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(columns_of(dir.file("tarvik.db")).size(), 25u);

  ASSERT_EQ(init(dir.path()), RET_OK);
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  const std::vector<std::string> columns = columns_of(dir.file("tarvik.db"));
  ASSERT_EQ(columns.size(), 27u);
  EXPECT_EQ(columns[25], "ad_position_str");
  EXPECT_EQ(columns[26], "pid");

  ASSERT_EQ(init(dir.path()), RET_OK);  // a current database: nothing more is added
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  EXPECT_EQ(columns_of(dir.file("tarvik.db")).size(), 27u);
}

}  // namespace
}  // namespace tarvik_test
