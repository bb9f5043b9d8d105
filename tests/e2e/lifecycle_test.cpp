// The lifecycle exports, through the library loaded as a host loads it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/e2e/store_access.h"
#include "tests/support/bounded_call.h"
#include "tests/support/older_schema.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_db.h"

namespace tarvik_test {
namespace {

// Loads the harness library anew for each test and gives it a fresh folder. Nothing here releases
// the library afterwards, so a test that needs it released, or wants to know whether it was
// initialised, calls releaseSDK itself and reads the answer.
class LifecycleTest : public ::testing::Test {
 protected:
  // Setting the delegate logs a line of its own into the recorder, so tests that compare whole
  // lists of lines clear the recorder first.
  void SetUp() override { lib.setLoggerDelegate(record_log_line); }

  // The folder is a parameter so that a test can name one that cannot be used. The other values
  // are fixed, and pid 3 and m_pid 9 reappear in the settings line that the first test expects.
  int32_t init(const std::string& dir) {
    return lib.initSDK("brand", 3, "sign", "en", "1.2", dir.c_str(), record_message, nullptr, 9,
                       record_token_expired);
  }
  // Reduces each recorded line to its message, so that tests can compare for equality. The level
  // mark, such as "[error] ", is looked for in log_lines() instead.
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
  // Stops the test here when lines are missing, since the indexing below would otherwise read past
  // the end.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tarvik sdk version=[1.0.0.0]");
  EXPECT_EQ(lines[1],
            "initSDK, brand=[brand], pid=[3], ClientSign=[sign], lang=[en], prodVer=[1.2], dir=[" +
                dir.path() + "], m_pid=[9].");
  // Taken from the end and not by index, so further lines between the settings and the success do
  // not matter.
  EXPECT_EQ(lines.back(), "initSDK, success!");
  struct stat st;
  EXPECT_EQ(stat(dir.file("tarvik.db").c_str(), &st), 0);
}

TEST_F(LifecycleTest, InitRefusesEachNullTextAndHeaderValuesThatSplitLinesWithoutOpeningAnything) {
  // The cases keep bare pointers into this string, so it has to outlive them and stay unchanged.
  const std::string d = dir.path();
  struct Case {
    const char *brand, *sign, *lang, *ver, *folder;
  };
  // Each row spoils exactly one argument and leaves the others valid, so a refusal can only come
  // from that one. The line breaks are tried as CR LF, a lone LF and a lone CR, and at the start,
  // middle and end of a value.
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
    // Exactly two lines: the version is logged before the arguments are checked, and the settings
    // line must not appear for refused values.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("tarvik sdk version=[", 0), 0u);
    EXPECT_EQ(lines[1], "initSDK, param invalid!");
  }
  struct stat st;
  // A refused init must leave no database file behind, and the release below shows that it did not
  // count as an init either.
  EXPECT_NE(stat(dir.file("tarvik.db").c_str(), &st), 0);
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, InitAcceptsEmptyTextsAndNullCallbacks) {
  // Empty texts are valid where null ones are not. The folder is the exception and stays a real
  // one here, because an empty folder is refused.
  EXPECT_EQ(lib.initSDK("", 0, "", "", "", dir.path().c_str(), nullptr, nullptr, 0, nullptr), RET_OK);
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
}

TEST_F(LifecycleTest, InitWhereTheDatabaseCannotBeMadeFailsWith102AndStaysUninitialised) {
  // A regular file stands where a parent folder would be needed, so no folder "below" can exist
  // under it and the database cannot be created.
  std::ofstream(dir.file("plain-file")) << "x";
  log_lines().clear();
  EXPECT_EQ(init(dir.file("plain-file") + "/below"), RET_DB_OPEN_FAILED);
  EXPECT_TRUE(log_lines().contains("[error] "));
  EXPECT_EQ(messages_logged().back(), "initSDK, error=[102].");
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, InitOnAGarbageFileFailsWith102AndGivesSQLitesReason) {
  // SQLite does not look at a file's header until it first reads it, so this content shows up as
  // error 26 (SQLITE_NOTADB) when the first statement is prepared, not when the file is opened.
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

TEST_F(LifecycleTest, TokenRowThatCannotBeSavedIsLoggedAndTheReleaseSaysSo) {
  // This first cycle creates T_TOKEN, as a trigger can only be attached to a table that exists.
  // The library is released again before the test changes the file.
  ASSERT_EQ(init(dir.path()), RET_OK);
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  exec_on_store(dir.file("tarvik.db"),
                "CREATE TRIGGER refuse BEFORE INSERT ON T_TOKEN BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // 1811 is SQLite's extended code for a constraint raised by a trigger: 19 (SQLITE_CONSTRAINT) +
  // 7 * 256. The text is the general one for that code, not the trigger's own 'refused'.
  const std::vector<std::string> refused = {"sql step, error=[1811] constraint failed.", "save_token, error=[-1]."};
  auto refusal_logged = [&](const std::vector<std::string>& lines) {
    // Finds the two lines next to each other and in this order, wherever they stand among the
    // rest.
    return std::search(lines.begin(), lines.end(), refused.begin(), refused.end()) != lines.end();
  };
  log_lines().clear();
  // A token row that cannot be saved does not fail the init; only the log tells of it. The release
  // below reports the same failure in its result as well.
  EXPECT_EQ(init(dir.path()), RET_OK);
  EXPECT_TRUE(refusal_logged(messages_logged()));
  log_lines().clear();
  // Released all the same, with the failure in its result and its line.
  EXPECT_EQ(lib.releaseSDK(), RET_ERROR);
  EXPECT_TRUE(refusal_logged(messages_logged()));
  EXPECT_TRUE(log_lines().contains("[error] ") && log_lines().contains("releaseSDK, released, but the bound user was not saved!"));
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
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
  // The release logs the stop of the task before its own success, even though this test bound no
  // user and started no task.
  EXPECT_EQ(messages_logged(), (std::vector<std::string>{"stopTimeTask", "releaseSDK, success!"}));
  EXPECT_EQ(lib.releaseSDK(), RET_NEED_INIT);
}

TEST_F(LifecycleTest, InitAndReleaseCycle) {
  for (int cycle = 0; cycle < 5; ++cycle) {
    ASSERT_EQ(init(dir.path()), RET_OK) << cycle;
    ASSERT_EQ(lib.releaseSDK(), RET_OK) << cycle;
  }
}

// Two threads init without pause while a third call wants to release. If the inits could keep
// overtaking it, the release would never run, and the time limit turns that into a failure.
TEST_F(LifecycleTest, ReleaseGetsItsTurnBetweenInitsThatFollowEachOther) {
  ASSERT_EQ(init(dir.path()), RET_OK);
  std::atomic<bool> stop{false};
  std::atomic<int> inits{0};
  std::vector<std::thread> initializers;
  for (int i = 0; i < 2; ++i) {
    initializers.emplace_back([&] {
      while (!stop) {
        init(dir.path());
        ++inits;
      }
    });
  }
  // Waits for 20 inits from both threads together, so that the release really competes with
  // running inits and not with threads still starting.
  ASSERT_TRUE(wait_until([&] { return inits.load() >= 20; })) << "the inits did not run";
  int32_t released = -100;
  call_that_must_return("releaseSDK while two threads init back to back", [&] { released = lib.releaseSDK(); },
                        std::chrono::seconds(10));
  // Has to be set before the joins, because the threads loop until they see it.
  stop = true;
  call_that_must_return("the inits", [&] {
    for (std::thread& t : initializers) t.join();
  });
  EXPECT_EQ(released, RET_OK);
  // The result is ignored: whether an init ran after the release above depends on timing, so both
  // RET_OK and RET_NEED_INIT are possible.
  lib.releaseSDK();  // what the later inits opened
}

TEST_F(LifecycleTest, SecondInitWithoutReleaseKeepsTheLibraryUsable) {
  ASSERT_EQ(init(dir.path()), RET_OK);
  TempDir other;
  ASSERT_EQ(init(other.path()), RET_OK);
  // Inits are not counted: after two of them, one release is enough and the next finds nothing to
  // release.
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
  // Still the one line from the first call: neither the line of the call that set null nor that of
  // exitSDK was recorded.
  EXPECT_EQ(log_lines().size(), 1u);
}

// A host whose logging helper reads or sets the library's state from inside the delegate.
HostLibrary* logging_library = nullptr;
// A delegate receives nothing but the line, so what it should call and what came of it pass
// through these globals.
int32_t (*export_from_delegate)(HostLibrary&) = nullptr;
std::atomic<bool> delegate_called_export{false};
// -100 means that the export has not returned yet, or was never called.
std::atomic<int32_t> result_inside_delegate{-100};
void delegate_calling_an_export(const char* line) {
  record_log_line(line);
  // The flag is taken before the export runs, so a line that reached the delegate from inside that
  // export could not call it again.
  if (!delegate_called_export.exchange(true)) result_inside_delegate = export_from_delegate(*logging_library);
}

TEST_F(LifecycleTest, ExportCalledFromTheLogDelegateIsRefusedAtOnceButTheSettersRun) {
  struct Case {
    const char* name;
    int32_t (*call)(HostLibrary&);
    int32_t result;
  };
  // Static, as are the buffer below and its contents: the lambdas must capture nothing to convert
  // to plain function pointers, and such a lambda can still use static variables.
  static std::string folder;
  folder = dir.path();
  static char buffer[256];
  const std::vector<Case> cases = {
      {"initSDK",
       [](HostLibrary& l) { return l.initSDK("b", 1, "s", "l", "v", folder.c_str(), nullptr, nullptr, 0, nullptr); },
       RET_ERROR},
      {"releaseSDK", [](HostLibrary& l) { return l.releaseSDK(); }, RET_ERROR},
      {"bindToken", [](HostLibrary& l) { return l.bindToken(7, "tok"); }, RET_ERROR},
      {"unbindToken", [](HostLibrary& l) { return l.unbindToken(); }, RET_ERROR},
      {"startTimeTask", [](HostLibrary& l) { return l.startTimeTask(300, false); }, RET_ERROR},
      {"stopTimeTask", [](HostLibrary& l) { return l.stopTimeTask(); }, RET_ERROR},
      {"queryNotifications", [](HostLibrary& l) { return l.queryNotifications("{}", buffer, sizeof buffer); },
       RET_ERROR},
      {"queryNotificationUnreadCount", [](HostLibrary& l) { return l.queryNotificationUnreadCount(); }, RET_ERROR},
      {"clearNotificationUnreadStateById", [](HostLibrary& l) { return l.clearNotificationUnreadStateById("1"); },
       RET_ERROR},
      {"clearAllNotificationUnreadState", [](HostLibrary& l) { return l.clearAllNotificationUnreadState(); },
       RET_ERROR},
      {"deleteNotificationById", [](HostLibrary& l) { return l.deleteNotificationById("1"); }, RET_ERROR},
      {"deleteAllNotification", [](HostLibrary& l) { return l.deleteAllNotification(); }, RET_ERROR},
      {"insertNotification", [](HostLibrary& l) { return l.insertNotification("{}"); }, RET_ERROR},
      {"reqNotificationRules", [](HostLibrary& l) { return l.reqNotificationRules(buffer, sizeof buffer, nullptr); },
       RET_ERROR},
      {"setVireonDelegate", [](HostLibrary& l) { return l.setVireonDelegate(nullptr); }, RET_ERROR},
      {"setLoggerDelegate", [](HostLibrary& l) { return l.setLoggerDelegate(delegate_calling_an_export); },
       RET_OK},
      {"setKTQIgnoreMsg",
       [](HostLibrary& l) {
         // This setter returns nothing, so the 0 stands for having come back: it replaces the -100
         // that the result starts from.
         l.setKTQIgnoreMsg(false);
         return 0;
       },
       0},
      {"exitSDK",
       [](HostLibrary& l) {
         l.exitSDK();
         return 0;
       },
       0},
  };
  logging_library = &lib;
  ASSERT_EQ(init(dir.path()), RET_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    export_from_delegate = c.call;
    delegate_called_export = true;  // not yet: setLoggerDelegate's own line comes first
    lib.setLoggerDelegate(delegate_calling_an_export);
    log_lines().clear();
    result_inside_delegate = -100;
    // Arms the delegate last, once its own line is cleared away and the result is reset. The next
    // line logged makes the call.
    delegate_called_export = false;
    call_that_must_return(c.name, [this] {
      lib.setKTQIgnoreMsg(true);  // its line calls the export from inside the delegate
      lib.setKTQIgnoreMsg(false);
    });
    EXPECT_EQ(result_inside_delegate.load(), c.result);
    // The lines of the export inside were dropped; the later line arrived.
    EXPECT_EQ(messages_logged(), (std::vector<std::string>{"setKTQIgnoreMsg, bIgnoreMsg=[1].",
                                                           "setKTQIgnoreMsg, bIgnoreMsg=[0]."}));
  }
  lib.setLoggerDelegate(record_log_line);
  // The refused release left the library as it was.
  EXPECT_EQ(lib.queryNotificationUnreadCount(), 0);
  // RET_OK shows that the one init before the loop still held after every case, the refused
  // initSDK and releaseSDK among them.
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
}

// The delegate calls the other lifecycle export once, at the last line of the first: that
// export is under way on the same thread, which cannot wait for it to end.
const char* line_to_answer = nullptr;
void delegate_calling_at_a_line(const char* line) {
  record_log_line(line);
  // The line is compared first, so earlier lines do not use up the single call that the flag
  // allows.
  if (log_message(line) == line_to_answer && !delegate_called_export.exchange(true)) {
    result_inside_delegate = export_from_delegate(*logging_library);
  }
}

TEST_F(LifecycleTest, InitAndReleaseFromTheDelegateInsideEachOtherAreRefused) {
  struct Case {
    const char* outer_line;
    int32_t (*outer)(HostLibrary&);
    int32_t (*inner)(HostLibrary&);
    int32_t release_after;  // RET_OK when the library stays initialised
  };
  static std::string folder;
  folder = dir.path();
  auto init_folder = [](HostLibrary& l) {
    return l.initSDK("b", 1, "s", "l", "v", folder.c_str(), nullptr, nullptr, 0, nullptr);
  };
  auto release = [](HostLibrary& l) { return l.releaseSDK(); };
  // In the first case the outer init succeeds and the release inside it is refused, so a later
  // release still answers RET_OK. In the second the outer release succeeds and the init inside it
  // is refused, so a later release answers RET_NEED_INIT.
  const std::vector<Case> cases = {{"initSDK, success!", init_folder, release, RET_OK},
                                   {"releaseSDK, success!", release, init_folder, RET_NEED_INIT}};
  logging_library = &lib;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outer_line);
    // Both cases start initialised: the release needs something to release, and the outer init of
    // the first case is then a second init without a release between.
    ASSERT_EQ(init(dir.path()), RET_OK);
    line_to_answer = c.outer_line;
    export_from_delegate = c.inner;
    delegate_called_export = false;
    result_inside_delegate = -100;
    lib.setLoggerDelegate(delegate_calling_at_a_line);
    int32_t outer = -100;
    call_that_must_return(c.outer_line, [&] { outer = c.outer(lib); });
    EXPECT_EQ(outer, RET_OK);
    EXPECT_EQ(result_inside_delegate.load(), RET_ERROR);
    lib.setLoggerDelegate(record_log_line);
    EXPECT_EQ(lib.releaseSDK(), c.release_after);
  }
}

// Puts a row into the older table, so that the columns are added to a table that holds data.
constexpr const char kOlderRow[] = "INSERT INTO T_NOTIFICATION (nid, zvid) VALUES ('old', 0);";

std::vector<std::string> columns_of(const std::string& path) {
  std::vector<std::string> columns;
  TestDb db(path, TestDb::Mode::kCreate);
  for (const TextRow& row : db.rows("PRAGMA table_info(T_NOTIFICATION)").value_or(std::vector<TextRow>{})) {
    columns.push_back(row.at("name"));
  }
  return columns;
}

TEST_F(LifecycleTest, InitOnAnOlderDatabaseAddsTheMissingColumns) {
  {
    // The block ends this connection's life before the library opens the same file.
    TestDb db(dir.file("tarvik.db"), TestDb::Mode::kCreate);
    ASSERT_TRUE(db.is_open()) << db.error();
    ASSERT_EQ(db.exec(kOlderNotificationTable), SQLITE_OK);
    ASSERT_EQ(db.exec(kOlderRow), SQLITE_OK);
  }
  ASSERT_EQ(columns_of(dir.file("tarvik.db")).size(), 25u);

  ASSERT_EQ(init(dir.path()), RET_OK);
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  const std::vector<std::string> columns = columns_of(dir.file("tarvik.db"));
  // The 25 older columns keep indexes 0 to 24, and SQLite appends added ones at the end, so the
  // two new ones are at 25 and 26.
  ASSERT_EQ(columns.size(), 27u);
  EXPECT_EQ(columns[25], "ad_position_str");
  EXPECT_EQ(columns[26], "pid");

  ASSERT_EQ(init(dir.path()), RET_OK);  // a current database: nothing more is added
  ASSERT_EQ(lib.releaseSDK(), RET_OK);
  EXPECT_EQ(columns_of(dir.file("tarvik.db")).size(), 27u);
}

}  // namespace
}  // namespace tarvik_test
