// The store's connection, schema, migration steps and exec_sql, on real database files.
#include "client/store/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/sdk_context.h"
#include "client/store/statement.h"
#include "client/store/token_row.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"
#include "tests/support/process_threads.h"
#include "tests/support/older_schema.h"
#include "tests/support/environment.h"
#include "tests/support/open_files.h"

namespace Tarvik {
namespace {

using testing::SideDb;
using testing::StoreTest;
using testing::closed_store_with_one_row;
using testing::file_bytes;
using testing::TempDir;
namespace fs = std::filesystem;

// Restores the current folder when it goes.
class CurrentFolder {
 public:
  // The initializer stores the current folder before the body changes it, so earlier_ holds the
  // folder to return to. The current folder belongs to the whole process, so every relative path
  // used while the object lives is resolved in the new one.
  explicit CurrentFolder(const fs::path& folder) : earlier_(fs::current_path()) { fs::current_path(folder); }
  // Runs on each way out of the scope, also when a failed ASSERT returns from the test early.
  ~CurrentFolder() { fs::current_path(earlier_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  fs::path earlier_;
};

// A bare name such as "data" brings no separator of its own. Joined without one, it would give
// "datatarvik.db" beside the folder instead of "data/tarvik.db" in it, so the test lists the
// parent folder as well as looking for the file.
TEST(RelativeFolderTest, StoreStaysInsideAFolderNamedWithoutSeparator) {
  // Two folders, so that whatever is written below XDG_DATA_HOME cannot turn up in the listing of
  // dir.
  TempDir keys, dir;
  tarvik_test::set_environment("XDG_DATA_HOME", keys.path().string());
  fs::create_directories(dir.path() / "data");
  {
    // Covers open, save and close, since "data" means the right folder only from here. The block
    // ends before dir is removed, and Windows does not remove a folder that is some process's
    // current one.
    const CurrentFolder inside(dir.path());
    ASSERT_EQ(open_db("data"), RET_OK);
    testing::set_token_fields({42, "sign", "", "machine"});
    ASSERT_EQ(save_token(), RET_OK);
    close_db();
  }
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries.push_back(entry.path().filename());
  // Fails for a stray file beside "data" as well as for a missing folder.
  EXPECT_EQ(entries, std::vector<fs::path>{"data"});
  ASSERT_TRUE(fs::exists(dir.path() / "data" / "tarvik.db"));
  // The bound user is found there again when the folder is named another way.
  testing::set_token_fields({});
  // The fields in memory were just cleared, so the 42 below can only come from the row that
  // opening the store loads.
  ASSERT_EQ(open_db((dir.path() / "data").string()), RET_OK);
  EXPECT_EQ(testing::token_fields().zvid, 42);
  close_db();
}

TEST_F(StoreTest, FreshFolderGetsBothTablesAndTheIndex) {
  ASSERT_TRUE(fs::exists(db_file()));
  // A second connection to the same file. It sees what was committed there, independent of what
  // the functions under test report.
  SideDb side(db_file());
  EXPECT_EQ(side.number("select count(*) from sqlite_master where type='table' and name in "
                        "('T_TOKEN','T_NOTIFICATION')"),
            2);
  // SQLite keeps the text of the CREATE statement, so a change of spacing or of the column order
  // (zvid before nid) fails here too.
  EXPECT_EQ(side.text("select sql from sqlite_master where name='sindex'"),
            "CREATE UNIQUE INDEX sindex ON T_NOTIFICATION(zvid,nid)");
  EXPECT_EQ(side.number("select count(*) from pragma_table_info('T_NOTIFICATION')"), 27);
  EXPECT_EQ(side.number("select count(*) from T_TOKEN"), 0);
  EXPECT_TRUE(index_exists("sindex"));
  EXPECT_FALSE(index_exists("no_such_index"));
  EXPECT_FALSE(index_exists(""));
}

// The second open meets tables, index and a row that are already there, and has to leave all of
// them in place.
TEST_F(StoreTest, ReopeningKeepsRowsAndFindsTheIndex) {
  ASSERT_EQ(exec_sql("insert into T_NOTIFICATION (nid, zvid) values (?, ?)",
                     {SqlValue::text("n1"), SqlValue::integer(3)}),
            RET_OK);
  close_db();
  ASSERT_EQ(open_db(dir_.path().string()), RET_OK);
  SideDb side(db_file());
  EXPECT_EQ(side.text("select nid from T_NOTIFICATION where zvid = 3"), "n1");
  EXPECT_EQ(side.number("select count(*) from sqlite_master where type='index' and name='sindex'"), 1);
  // Creating the schema over an existing one succeeds, so callers need not check first.
  EXPECT_EQ(create_tables(), RET_OK);
}

TEST(OlderDatabaseTest, MissingColumnsAreAddedAndOlderRowsReadNull) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  {
    // The block closes this connection before open_db runs, so the store is an existing older file
    // by then. The index is made here too, which leaves the missing columns as the difference
    // under test.
    SideDb older(dir.path() / "tarvik.db");
    older.exec(std::string(tarvik_test::kOlderNotificationTable) +
               "CREATE UNIQUE INDEX sindex ON T_NOTIFICATION(zvid,nid);"
               "INSERT INTO T_NOTIFICATION (nid, zvid, title) VALUES ('old', 0, 'kept');");
  }
  ASSERT_EQ(open_db(dir.path().string()), RET_OK);
  // Opening alone does not add the columns: both are still missing here, and add_column brings
  // them in one at a time.
  EXPECT_FALSE(column_exists("T_NOTIFICATION", "ad_position_str"));
  EXPECT_FALSE(column_exists("T_NOTIFICATION", "pid"));
  EXPECT_TRUE(add_column("T_NOTIFICATION", "ad_position_str", "TEXT"));
  EXPECT_TRUE(add_column("T_NOTIFICATION", "pid", "INTEGER"));
  EXPECT_TRUE(column_exists("T_NOTIFICATION", "ad_position_str"));
  EXPECT_TRUE(column_exists("T_NOTIFICATION", "pid"));
  // A repeated add is a failure, not a success without effect, so a migration step has to ask
  // column_exists first to tell the two apart.
  EXPECT_FALSE(add_column("T_NOTIFICATION", "pid", "INTEGER"));  // already there
  SideDb side(dir.path() / "tarvik.db");
  EXPECT_EQ(side.text("select title from T_NOTIFICATION where nid='old'"), "kept");
  // A column added without a default reads as NULL in rows written before it. Each typeof gives
  // "null", hence "nullnull"; a default of '' for the first would give "textnull".
  EXPECT_EQ(side.text("select typeof(ad_position_str) || typeof(pid) from T_NOTIFICATION"), "nullnull");
  close_db();
}

// The answer must come from the schema, not from rows: a probe that needed a row to come back
// would report nid as missing while the table is empty.
TEST_F(StoreTest, ColumnExistsAnswersTheSameForEmptyAndFilledTables) {
  EXPECT_TRUE(column_exists("T_NOTIFICATION", "nid"));
  ASSERT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values ('x')"), RET_OK);
  EXPECT_TRUE(column_exists("T_NOTIFICATION", "nid"));
  EXPECT_FALSE(column_exists("T_NOTIFICATION", "no_such_column"));
  // An unknown table gives the same false as an unknown column, so false alone does not tell which
  // of the two is missing.
  EXPECT_FALSE(column_exists("NO_SUCH_TABLE", "nid"));
  EXPECT_FALSE(column_exists("", "nid"));
  EXPECT_FALSE(column_exists("T_NOTIFICATION", ""));
  EXPECT_FALSE(add_column("", "c", "TEXT"));
  // The type is required here, although SQLite itself accepts a column without one.
  EXPECT_FALSE(add_column("T_NOTIFICATION", "c", ""));
}

// Table, column and index names cannot be bound like values in a statement that uses them as
// identifiers. Each call below puts extra SQL into a different argument: table, column, new
// column's name, its type, index name.
TEST_F(StoreTest, NamesThatAreNoIdentifiersNeverReachSql) {
  EXPECT_FALSE(column_exists("T_TOKEN; drop table T_NOTIFICATION", "id"));
  EXPECT_FALSE(column_exists("T_TOKEN", "id from T_TOKEN; drop table T_NOTIFICATION --"));
  EXPECT_FALSE(add_column("T_TOKEN", "x TEXT; drop table T_NOTIFICATION; --", "TEXT"));
  EXPECT_FALSE(add_column("T_TOKEN", "x", "TEXT; drop table T_NOTIFICATION"));
  EXPECT_FALSE(index_exists("sindex); drop table T_NOTIFICATION; --"));
  EXPECT_TRUE(column_exists("T_NOTIFICATION", "nid"));
  // Needed besides the check above. sqlite3_prepare compiles only the first statement of a text,
  // so a type of "TEXT; drop table ..." that got through could add x and still leave
  // T_NOTIFICATION standing.
  EXPECT_FALSE(column_exists("T_TOKEN", "x"));
}

TEST_F(StoreTest, ExecSqlResults) {
  struct Case {
    const char* what;
    std::string sql;
    SqlValues values;
    int32_t result;
  };
  // The first row of an empty table, so it gets id 1. The unique index case collides with its
  // (zvid, nid) and the primary key case with its id.
  ASSERT_EQ(exec_sql("insert into T_NOTIFICATION (nid, zvid, title) values ('n', 1, 'first')"), RET_OK);
  // The number of values must match the number of placeholders exactly: one for two and two for
  // one are both refused. A conflict on (zvid, nid) means the message is already stored and counts
  // as RET_OK, while a conflict on id is an error.
  const std::vector<Case> cases = {
      {"syntax error", "insert into nowhere values", {}, RET_SQL_PREPARE_FAILED},
      {"unknown table", "delete from T_MISSING", {}, RET_SQL_PREPARE_FAILED},
      {"too few values", "update T_NOTIFICATION set title = ? where nid = ?", {SqlValue::text("t")},
       RET_SQL_PREPARE_FAILED},
      {"too many values", "delete from T_NOTIFICATION where nid = ?",
       {SqlValue::text("n"), SqlValue::text("m")}, RET_SQL_PREPARE_FAILED},
      {"unique index conflict", "insert into T_NOTIFICATION (nid, zvid, title) values (?, ?, ?)",
       {SqlValue::text("n"), SqlValue::integer(1), SqlValue::text("second")}, RET_OK},
      {"primary key conflict", "insert into T_NOTIFICATION (id, nid) values (1, 'other')", {}, RET_ERROR},
      {"a select", "select * from T_NOTIFICATION", {}, RET_OK},
  };
  // The cases share one store and run in order, which works because none of them may change a row.
  for (const Case& c : cases) EXPECT_EQ(exec_sql(c.sql, c.values), c.result) << c.what;
  SideDb side(db_file());
  // Would be 0 if the delete with one value too many had run on its first value, and 2 if a
  // conflicting insert had stored its row.
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 1);
  // Also shows that the conflicting insert did not replace the stored row with "second".
  EXPECT_EQ(side.text("select title from T_NOTIFICATION"), "first");
}

TEST_F(StoreTest, FailedStatementLogsItsReasonOnceAndAnExpectedOutcomeNothing) {
  ASSERT_EQ(exec_sql("insert into T_NOTIFICATION (nid, zvid) values ('n', 1)"), RET_OK);
  struct Case {
    const char* what;
    std::string sql;
    SqlValues values;
    int32_t result;
    std::vector<std::string> lines;
  };
  // The codes are SQLite's extended ones: 1555 is 19 + 6 * 256, a constraint failure on a primary
  // key. The exact lines also show that the bound text "bound-value" stays out of the log, and
  // that a message already stored logs nothing.
  const std::vector<Case> cases = {
      {"does not prepare", "delete from T_MISSING", {}, RET_SQL_PREPARE_FAILED,
       {"[error] sql prepare, error=[1] no such table: T_MISSING."}},
      {"too few values", "delete from T_NOTIFICATION where nid = ? and zvid = ?", {SqlValue::text("n")},
       RET_SQL_PREPARE_FAILED, {"[error] sql bind, 1 values for 2 parameters."}},
      {"fails while it runs", "insert into T_NOTIFICATION (id, nid) values (1, ?)", {SqlValue::text("bound-value")},
       RET_ERROR, {"[error] sql step, error=[1555] constraint failed."}},
      {"already stored", "insert into T_NOTIFICATION (nid, zvid) values (?, ?)",
       {SqlValue::text("n"), SqlValue::integer(1)}, RET_OK, {}},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the lines compared are those of this statement alone.
    const testing::LogCapture log;
    EXPECT_EQ(exec_sql(c.sql, c.values), c.result) << c.what;
    EXPECT_EQ(log.lines(), c.lines) << c.what;
  }
  testing::LogCapture log;
  // A probe of the schema that does not prepare is the answer, not a failure.
  EXPECT_FALSE(column_exists("T_NOTIFICATION", "no_such_column"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  // From here on this connection refuses writes. The insert below still prepares and fails only
  // when it runs, which is why the line says "sql step".
  ASSERT_EQ(exec_sql("pragma query_only = 1"), RET_OK);
  EXPECT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values ('refused')"), RET_ERROR);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[error] sql step, error=[8] attempt to write a readonly database."});
}

TEST_F(StoreTest, ValuesAreBoundNotPasted) {
  // Pasted between quotes, this text would end the string literal and the statement, then drop
  // T_TOKEN.
  const std::string hostile = "x'); drop table T_TOKEN; --";
  // -9000000000 lies below the 32-bit minimum of -2147483648, so it survives only if the value
  // stays 64 bits wide all the way. The title is given its length of 3, because a std::string made
  // from the bare literal would stop at the zero byte and hold just "a".
  ASSERT_EQ(exec_sql("insert into T_NOTIFICATION (nid, zvid, pid, title) values (?, ?, ?, ?)",
                     {SqlValue::text(hostile), SqlValue::integer(-9000000000LL), SqlValue::null(),
                      SqlValue::text(std::string("a\0b", 3))}),
            RET_OK);
  SideDb side(db_file());
  EXPECT_EQ(side.text("select nid from T_NOTIFICATION"), hostile);
  EXPECT_EQ(side.text("select zvid from T_NOTIFICATION"), "-9000000000");
  // A bound null has to stay NULL and not become 0 or an empty text.
  EXPECT_EQ(side.text("select typeof(pid) from T_NOTIFICATION"), "null");
  // SQLite's length() of a text stops at the first zero character and would give 1; as a blob, all
  // 3 bytes are counted.
  EXPECT_EQ(side.number("select length(cast(title as blob)) from T_NOTIFICATION"), 3);
  EXPECT_EQ(side.number("select count(*) from sqlite_master where name='T_TOKEN'"), 1);
}

TEST_F(StoreTest, StatementFailingWhileItRunsIsAnError) {
  SideDb side(db_file());
  // Keeps every other connection from writing the file, so the insert prepares but cannot get its
  // lock when it runs.
  side.exec("BEGIN EXCLUSIVE");
  EXPECT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values ('locked')"), RET_ERROR);
  // Ends the lock, so that the rest of the test meets only the read-only refusal.
  side.exec("COMMIT");
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 0);
  ASSERT_EQ(exec_sql("pragma query_only = 1"), RET_OK);
  EXPECT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values ('read-only')"), RET_ERROR);
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 0);
}

TEST(NoConnectionTest, EveryOperationFailsCleanly) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  // One set of checks for two states, never opened and opened then closed, so close_db has to
  // leave nothing behind that makes an operation act differently.
  auto check = [] {
    EXPECT_FALSE(db_is_open());
    // With no connection there is nothing to prepare on, so the result is the same as for bad SQL.
    EXPECT_EQ(exec_sql("select 1"), RET_SQL_PREPARE_FAILED);
    EXPECT_EQ(create_tables(), RET_SQL_PREPARE_FAILED);
    EXPECT_FALSE(index_exists("sindex"));
    EXPECT_FALSE(column_exists("T_NOTIFICATION", "nid"));
    EXPECT_FALSE(add_column("T_NOTIFICATION", "extra", "TEXT"));
    EXPECT_EQ(load_token(), RET_SQL_PREPARE_FAILED);
    EXPECT_EQ(save_token(), RET_SQL_PREPARE_FAILED);
  };
  check();  // before any open
  ASSERT_EQ(open_db(dir.path().string()), RET_OK);
  close_db();
  check();  // after the close
  close_db();  // a second close is harmless
}

TEST(OpenFailureTest, UnusableFoldersLeaveNoConnection) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  const fs::path regular = dir.path() / "regular";
  // A plain file can neither be the store's folder nor hold one, which gives two of the paths
  // below. The temporary stream closes at the end of the statement, so the content is on file
  // before open_db looks.
  std::ofstream(regular) << "x";
  const fs::path garbage = dir.path() / "garbage";
  fs::create_directories(garbage);
  // SQLite opens such a file without complaint and finds that it is no database only when it first
  // reads it. The failure therefore comes after a connection already exists.
  std::ofstream(garbage / "tarvik.db") << std::string(4096, 'G');
  const std::vector<std::string> dirs = {"", (regular / "below").string(), regular.string(), garbage.string()};
  for (const std::string& d : dirs) {
    EXPECT_EQ(open_db(d), RET_DB_OPEN_FAILED) << d;
    EXPECT_FALSE(db_is_open()) << d;
  }
  // The refused connection must be closed again, not merely left out of the current handle.
  EXPECT_EQ(tarvik_test::open_handle_count(garbage / "tarvik.db"), 0);
}

TEST(OpenFailureTest, StoreThatCannotBeOpenedLogsSQLitesReasonAndTheSystems) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  // A folder takes the name of the store file, so the folder above it is fine and only the file
  // itself cannot be opened.
  fs::create_directories(dir.path() / "folder-store" / "tarvik.db");
  struct Case {
    const char* what;
    fs::path folder;
  };
  const Case cases[] = {{"tarvik.db is a folder", dir.path() / "folder-store"},
                        {"a missing folder", dir.path() / "missing" / "deeper"}};
  // SQLite's code and the system's words differ between systems (the exact lines are tested
  // per system); SQLite's reason comes first, then the system's, ending the line once.
  const std::regex open_line(
      R"(\[error\] open_db, cannot open the store, error=\[[1-9][0-9]*\] unable to open database file\.)");
  // Either the system's code and words, or the fixed phrase for a folder. The words may not begin
  // or end with a period or a line break, so a system text that brings its own final period does
  // not match when another follows.
  const std::regex reason_line(
      R"(\[error\] open_db, (os error=\[[1-9][0-9]*\] [^.\r\n].*[^.\r\n]|the store's path is a folder)\.)");
  for (const Case& c : cases) {
    const testing::LogCapture log;
    EXPECT_EQ(open_db(c.folder.u8string()), RET_DB_OPEN_FAILED) << c.what;
    std::string logged;
    // Joined only for the messages, so that a failure shows everything that was logged.
    for (const std::string& line : log.lines()) logged += line + "\n";
    // Ends the test on any other count, because the two checks below index the lines directly.
    ASSERT_EQ(log.lines().size(), 2u) << c.what << ":\n" << logged;
    EXPECT_TRUE(std::regex_match(log.lines()[0], open_line)) << c.what << ":\n" << logged;
    EXPECT_TRUE(std::regex_match(log.lines()[1], reason_line)) << c.what << ":\n" << logged;
    EXPECT_FALSE(db_is_open()) << c.what;
  }
  // A failed open must not create the missing folders on its way.
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(OpenFailureTest, EmptyFolderNameIsRefusedWithAReason) {
  const testing::LogCapture log;
  EXPECT_EQ(open_db(""), RET_DB_OPEN_FAILED);
  // One line only: neither a reason from SQLite nor one from the system follows, unlike for a
  // folder that was named.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[error] open_db, no folder given."});
}

TEST(OpenFailureTest, GarbageFileGivesSQLitesReason) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  std::ofstream(dir.path() / "tarvik.db") << std::string(4096, 'G');
  const testing::LogCapture log;
  EXPECT_EQ(open_db(dir.path().string()), RET_DB_OPEN_FAILED);
  // 26 is SQLite's code for a file that is not a database. It comes from preparing the first
  // statement, since the header is not read before that, and the opening stops at the first table:
  // no line about the index follows.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[error] sql prepare, error=[26] file is not a database.",
                                                   "[error] create table T_TOKEN failed!"}));
}

TEST(OpenFailureTest, StoreWhoseUniqueIndexCannotBeBuiltIsRefusedAndKeepsItsRows) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  const fs::path file = dir.path() / "tarvik.db";
  {
    // A store without sindex that holds one message twice for the same user.
    SideDb older(file);
    // Both rows have the key (5, 'twice'), which the unique index on (zvid, nid) cannot hold
    // twice. The older table was made without that index, so it could store them.
    older.exec(std::string(tarvik_test::kOlderNotificationTable) +
               "INSERT INTO T_NOTIFICATION (nid, zvid, title) VALUES ('twice', 5, 'first'), ('twice', 5, 'second');");
  }
  {
    const testing::LogCapture log;
    EXPECT_EQ(open_db(dir.path().string()), RET_DB_OPEN_FAILED);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[error] sql step, error=[2067] UNIQUE constraint failed: T_NOTIFICATION.zvid, T_NOTIFICATION.nid.",
                  "[error] create unique sindex failed!"}));
  }
  EXPECT_FALSE(db_is_open());
  EXPECT_EQ(tarvik_test::open_handle_count(file), 0);
  SideDb side(file);
  // Neither duplicate is dropped to make the index fit. The inner select fixes the order by id, so
  // the joined text is the same on each run.
  EXPECT_EQ(side.text("select group_concat(title, ',') from (select title from T_NOTIFICATION order by id)"),
            "first,second");
  EXPECT_EQ(side.number("select count(*) from sqlite_master where name='sindex'"), 0);
}

TEST(OpenFailureTest, StoreWhoseJournalIsAFolderIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const fs::path store = closed_store_with_one_row(dir.path());
  // Read before the open, as the reference for the comparison below.
  const std::string before = file_bytes(store);
  // No write can make its journal. Where SQLite takes the folder for a journal to read, the
  // reads fail already; where it does not, the trial write does.
  fs::create_directories(dir.path() / "tarvik.db-journal");
  EXPECT_EQ(open_db(dir.path().string()), RET_DB_OPEN_FAILED);
  EXPECT_FALSE(db_is_open());
  // Compares the whole file, so even a change that SQL would not show, such as in the header,
  // counts as a write.
  EXPECT_EQ(file_bytes(store), before);
  EXPECT_TRUE(fs::is_directory(dir.path() / "tarvik.db-journal"));
}

TEST(OpenFailureTest, AnotherConnectionsWriteLockIsNoReasonToRefuseTheStore) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  // Creates the schema first, so the later open finds tables and index in place and does not have
  // to write them while the lock is held.
  ASSERT_EQ(open_db(dir.path().string()), RET_OK);
  close_db();
  SideDb side(dir.path() / "tarvik.db");
  // Takes the write lock but still lets others read, so the open can read the schema while its own
  // writes would be turned away. That state passes and must not be taken for a store that cannot
  // be written.
  side.exec("BEGIN IMMEDIATE");
  EXPECT_EQ(open_db(dir.path().string()), RET_OK);
  side.exec("COMMIT");
  // The connection opened under the lock is a full one: it writes as soon as the lock is gone.
  EXPECT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values ('after')"), RET_OK);
  close_db();
}

TEST(SecondOpenTest, EarlierConnectionStaysUsableUntilClose) {
  TempDir first, second;
  tarvik_test::set_environment("XDG_DATA_HOME", (first.path() / "keys").string());
  ASSERT_EQ(open_db(first.path().string()), RET_OK);
  // Kept as a plain pointer, because db_handle names only the current connection and the next open
  // replaces it.
  sqlite3* earlier = db_handle.load();
  ASSERT_EQ(open_db(second.path().string()), RET_OK);
  EXPECT_NE(db_handle.load(), earlier);
  // A task still holding the earlier connection can finish its statement on it.
  char* error = nullptr;
  // Goes straight to SQLite with the earlier pointer, since exec_sql would use the current
  // connection and so the second store.
  EXPECT_EQ(sqlite3_exec(earlier, "insert into T_NOTIFICATION (nid) values ('late')", nullptr, nullptr, &error),
            SQLITE_OK);
  // On success error is still null, which sqlite3_free accepts.
  sqlite3_free(error);
  // The second open has replaced the first connection but not closed it.
  EXPECT_EQ(tarvik_test::open_handle_count(first.path() / "tarvik.db"), 1);
  // A single close ends both connections, as the two counts below show. No pointer taken earlier
  // may be used after this.
  close_db();
  EXPECT_FALSE(db_is_open());
  EXPECT_EQ(tarvik_test::open_handle_count(first.path() / "tarvik.db"), 0);
  EXPECT_EQ(tarvik_test::open_handle_count(second.path() / "tarvik.db"), 0);
  SideDb side(first.path() / "tarvik.db");
  EXPECT_EQ(side.text("select nid from T_NOTIFICATION"), "late");
}

TEST(SecondOpenTest, FailedSecondOpenKeepsTheCurrentConnection) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  ASSERT_EQ(open_db(dir.path().string()), RET_OK);
  sqlite3* current = db_handle.load();
  // tarvik.db is a file, so no folder can lie below it and the open is bound to fail.
  EXPECT_EQ(open_db((dir.path() / "tarvik.db" / "below").string()), RET_DB_OPEN_FAILED);
  // The current handle may be exchanged only once the new open has succeeded; otherwise a mistaken
  // second call would cut off a working store.
  EXPECT_EQ(db_handle.load(), current);
  EXPECT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values ('still')"), RET_OK);
  close_db();
}

TEST(SecondOpenTest, OpeningTheSameFolderAgainKeepsTheOneConnection) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  ASSERT_EQ(open_db(dir.path().string()), RET_OK);
  sqlite3* current = db_handle.load();
  // Written after the first open, so that open could not have loaded it. The 42 checked below
  // shows that the repeated open reads the token row even though it keeps the connection.
  ASSERT_EQ(exec_sql("insert into T_TOKEN (zvid, devid, token, machine_no) values (42, 'd', '', 'm')"), RET_OK);
  // The same file, spelled with the final separator that the path rule picks for it.
  const std::string folder = dir.path().string();
  // A folder with "/" in it gets "/", another gets "\". So "/tmp/x" and "/tmp/x/" both lead to
  // "/tmp/x/tarvik.db", and the repeated open has to recognise the file as the one it already has.
  ASSERT_EQ(open_db(folder + (folder.find('/') != std::string::npos ? "/" : "\\")), RET_OK);
  EXPECT_EQ(db_handle.load(), current);
  EXPECT_EQ(tarvik_test::open_handle_count(dir.path() / "tarvik.db"), 1);
  EXPECT_EQ(SdkContext::get_zvid(), 42);  // the token row is loaded again
  close_db();
  EXPECT_EQ(tarvik_test::open_handle_count(dir.path() / "tarvik.db"), 0);
}

TEST(ConnectionUseTest, CloseWaitsForAnOperationUnderWay) {
  if (!tarvik_test::thread_states_known()) GTEST_SKIP() << "the system does not tell whether a thread waits";
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  ASSERT_EQ(open_db(dir.path().string()), RET_OK);
  // Both atomics are written by the closer and read by this thread. An id of 0 means that the
  // closer has not started yet.
  std::atomic<bool> closed{false};
  std::atomic<int> closer_id{0};
  // Declared outside the block so that it can be joined after the use has ended. Joining inside
  // would wait for a close that is itself waiting for the use.
  std::thread closer;
  {
    const ConnectionUse use;
    closer = std::thread([&] {
      // Stored before close_db, because afterwards the thread may be blocked and could no longer
      // tell its id.
      closer_id = tarvik_test::kernel_thread_id();
      close_db();
      closed = true;
    });
    // The closer either closes at once or blocks until the use ends; it has nothing else to
    // sleep on.
    const auto closed_or_blocked = [&] { return closed || (closer_id != 0 && tarvik_test::thread_sleeps(closer_id)); };
    // Bounds the wait, so a closer that neither closes nor blocks makes the test fail after ten
    // seconds instead of hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!closed_or_blocked() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // EXPECT and not ASSERT: returning here would destroy a thread that was never joined, which
    // ends the whole program.
    EXPECT_TRUE(closed_or_blocked());
    EXPECT_FALSE(closed);  // the connection stays open while it is in use
    EXPECT_EQ(exec_sql_on(use.get(), "select 1", {}), RET_OK);
  }
  // The use ended with the block above, so close_db can now go on and the thread finishes.
  closer.join();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(db_is_open());
}

}  // namespace
}  // namespace Tarvik
