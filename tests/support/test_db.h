// A connection of a test's own to a database file that the library writes, for reading back
// what it stored and for arranging rows: opened read-only, read-write, or read-write making
// the file when it is missing, and closed with the object; a prepared statement is finalised
// with its own object. Rows come back as maps of column name to text.
//
// Thread safety: one owner; a connection and its statements are used by one thread at a time.
#ifndef TARVIK_TESTS_SUPPORT_TEST_DB_H
#define TARVIK_TESTS_SUPPORT_TEST_DB_H

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik_test {

// One row, every column as text ("" for NULL), by column name.
using TextRow = std::map<std::string, std::string>;

// A prepared statement or none; finalised when the object goes.
class TestStatement {
 public:
  // Takes statement over (nullptr: none).
  explicit TestStatement(sqlite3_stmt* statement) : statement_(statement) {}
  ~TestStatement() { sqlite3_finalize(statement_); }
  TestStatement(TestStatement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  TestStatement(const TestStatement&) = delete;
  TestStatement& operator=(const TestStatement&) = delete;
  TestStatement& operator=(TestStatement&&) = delete;

  // True when a statement was prepared.
  explicit operator bool() const { return statement_ != nullptr; }
  // The statement, owned by this object, for binding and stepping; nullptr when none.
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

class TestDb {
 public:
  enum class Mode {
    kReadOnly,
    kReadWrite,
    kCreate,  // read-write, and the file is made when missing
  };

  // Opens file in mode; with a positive busy_timeout_ms, a statement that meets another
  // connection's lock waits that long before it fails. A failed open leaves is_open() false,
  // error() telling why, and every statement failing.
  TestDb(const std::string& file, Mode mode, int busy_timeout_ms = 0);
  ~TestDb();
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  bool is_open() const { return db_ != nullptr; }
  // SQLite's message about the last call on this connection (after a failed open, the open's).
  std::string error() const;

  // Runs sql, one or more statements without values, and returns SQLite's result; on a
  // failure, message (when given) receives SQLite's message.
  int exec(const std::string& sql, std::string* message = nullptr);
  // Prepares sql; an empty statement when it does not prepare (error() tells why).
  TestStatement prepare(const std::string& sql);
  // The rows of sql, up to the first step that brings no row; nullopt when it does not
  // prepare (error() tells why).
  std::optional<std::vector<TextRow>> rows(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
  std::string open_error_;
};

}  // namespace tarvik_test

#endif
