// The tests' own connection to a database file.
#include "tests/support/test_db.h"

#include <utility>

namespace tarvik_test {
namespace {

// Only kCreate reaches the return after the switch, so it alone adds SQLITE_OPEN_CREATE; in the
// other two modes, opening a missing file fails.
int open_flags(TestDb::Mode mode) {
  switch (mode) {
    case TestDb::Mode::kReadOnly:
      return SQLITE_OPEN_READONLY;
    case TestDb::Mode::kReadWrite:
      return SQLITE_OPEN_READWRITE;
    case TestDb::Mode::kCreate:
      break;
  }
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

// A NULL column gives a null pointer, from which no std::string may be built, hence the "". The
// text is copied because SQLite's buffer lasts only until the next step or the finalise.
std::string column_text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

TestDb::TestDb(const std::string& file, Mode mode, int busy_timeout_ms) {
  sqlite3* db = nullptr;
  // SQLite hands out a handle also when the open fails; it is closed here at once.
  if (sqlite3_open_v2(file.c_str(), &db, open_flags(mode), nullptr) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. db is null only when
    // SQLite could not allocate a handle.
    open_error_ = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return;
  }
  db_ = db;
  if (busy_timeout_ms > 0) sqlite3_busy_timeout(db_, busy_timeout_ms);
}

// close_v2: a statement object that outlives the connection still finalises safely.
TestDb::~TestDb() { sqlite3_close_v2(db_); }

std::string TestDb::error() const { return db_ ? sqlite3_errmsg(db_) : open_error_; }

int TestDb::exec(const std::string& sql, std::string* message) {
  if (!db_) {
    if (message) *message = open_error_;
    return SQLITE_CANTOPEN;
  }
  char* error = nullptr;
  const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  // A given message is overwritten on success too, with "", so no text from an earlier call
  // remains.
  if (message) *message = error ? error : "";
  sqlite3_free(error);
  return result;
}

TestStatement TestDb::prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  // Only the first statement in sql is compiled. On failure, or without a connection, statement
  // stays null and the result tests false.
  if (db_) sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
  return TestStatement(statement);
}

std::optional<std::vector<TextRow>> TestDb::rows(const std::string& sql) {
  const TestStatement statement = prepare(sql);
  if (!statement) return std::nullopt;
  std::vector<TextRow> rows;
  // An error ends the loop just as the last row does: a lock met at the first step gives an empty
  // vector, not nullopt.
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    TextRow row;
    for (int c = 0; c < sqlite3_column_count(statement.get()); ++c) {
      // Columns sharing a name share one entry, and the last wins: "select 1 as a, 2 as a" gives a
      // = "2".
      row[sqlite3_column_name(statement.get(), c)] = column_text(statement.get(), c);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tarvik_test
