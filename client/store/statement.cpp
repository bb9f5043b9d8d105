// Statement helpers of the store (see statement.h).
#include "client/store/statement.h"

#include <exception>
#include <type_traits>
#include <variant>

#include "client/core/logger.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

namespace {

// The one line of a failed statement.
void log_failure(const char* what, int rc, const char* reason) {
  log_error("sql %s, error=[%d] %s.", what, rc, reason);
}

// Holds a connection's own mutex, so that no other thread's call on the shared connection
// comes between a call and the reading of its error message.
class ConnectionMutex {
 public:
  explicit ConnectionMutex(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
  ~ConnectionMutex() { sqlite3_mutex_leave(mutex_); }
  ConnectionMutex(const ConnectionMutex&) = delete;
  ConnectionMutex& operator=(const ConnectionMutex&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

Statement prepare(sqlite3* db, const std::string& sql, bool log_refusal) {
  if (db == nullptr) return nullptr;
  sqlite3_stmt* raw = nullptr;
  int rc = SQLITE_OK;
  std::string reason;
  {
    const ConnectionMutex exclusive(db);
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    // The message quotes only the statement's text and the schema's names: values are bound.
    if (rc != SQLITE_OK && log_refusal) reason = sqlite3_errmsg(db);
  }
  Statement statement(raw);
  if (rc == SQLITE_OK) return statement;
  if (log_refusal) log_failure("prepare", rc, reason.c_str());
  return nullptr;
}

int32_t run_statement(sqlite3* db, const std::string& sql, const SqlValues& values) {
  Statement statement = prepare_statement(db, sql);
  if (!statement || !bind_values(statement.get(), values)) return RET_SQL_PREPARE_FAILED;
  const int rc = step_statement(statement.get());
  if (step_succeeded(rc)) return RET_OK;
  // A row for the same (zvid, nid) is already stored: callers rely on this meaning "already
  // there", and the stored row stays as it was. Our connections report extended codes.
  if (rc == SQLITE_CONSTRAINT_UNIQUE) return RET_OK;
  return RET_ERROR;
}

int32_t run_schema_statement(sqlite3* db, const std::string& sql) {
  Statement statement = prepare_statement(db, sql);
  if (!statement) return RET_SQL_PREPARE_FAILED;
  int rc = SQLITE_OK;
  std::string reason;
  {
    const ConnectionMutex exclusive(db);
    rc = sqlite3_step(statement.get());
    // Unlike a step's message in general, this one cannot quote a value: none is bound, and
    // what it tells (the index's columns, say) is the schema's.
    if (!step_succeeded(rc)) reason = sqlite3_errmsg(db);
  }
  if (step_succeeded(rc)) return RET_OK;
  log_failure("step", rc, reason.c_str());
  return RET_ERROR;
}

}  // namespace

Statement prepare_statement(sqlite3* db, const std::string& sql) { return prepare(db, sql, true); }

Statement prepare_probe(sqlite3* db, const std::string& sql) { return prepare(db, sql, false); }

int step_statement(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  // SQLite's text for the code rather than the connection's message: a step's message can
  // quote what the statement handled (a function that fails on a bound value inside a
  // trigger or a CHECK of the file's schema), and on the shared connection it may already be
  // another thread's.
  if (!step_succeeded(rc) && rc != SQLITE_CONSTRAINT_UNIQUE) log_failure("step", rc, sqlite3_errstr(rc));
  return rc;
}

bool bind_values(sqlite3_stmt* statement, const SqlValues& values) {
  const int parameters = sqlite3_bind_parameter_count(statement);
  if (parameters != static_cast<int>(values.size())) {
    log_error("sql bind, %d values for %d parameters.", static_cast<int>(values.size()), parameters);
    return false;
  }
  int index = 1;
  for (const SqlValue& value : values) {
    const int rc = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            return sqlite3_bind_int64(statement, index, v);
          } else {
            return sqlite3_bind_null(statement, index);
          }
        },
        value.value);
    if (rc != SQLITE_OK) {
      log_failure("bind", rc, sqlite3_errstr(rc));
      return false;
    }
    ++index;
  }
  return true;
}

const char* column_cstr(sqlite3_stmt* statement, int col) {
  return reinterpret_cast<const char*>(sqlite3_column_text(statement, col));
}

// When begin fails, begun_ stays false and both commit and the destructor leave the connection
// alone.
Transaction::Transaction(sqlite3* db) : db_(db), begun_(exec_sql_on(db, "begin immediate", {}) == RET_OK) {}

Transaction::~Transaction() {
  if (active()) exec_sql_on(db_, "rollback", {});
}

bool Transaction::active() const { return begun_ && !finished_ && sqlite3_get_autocommit(db_) == 0; }

bool Transaction::commit() {
  if (!begun_ || finished_) return false;
  // Set before the attempt, so the destructor does not roll back a second time after either
  // outcome.
  finished_ = true;
  if (exec_sql_on(db_, "commit", {}) == RET_OK) return true;
  // A commit refused as busy leaves the transaction open, and later statements on this connection
  // would join it.
  exec_sql_on(db_, "rollback", {});
  return false;
}

// Turns exceptions such as std::bad_alloc into RET_ERROR, so callers have only result codes to
// check.
int32_t exec_sql_on(sqlite3* db, const std::string& sql, const SqlValues& values) {
  try {
    return run_statement(db, sql, values);
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

int32_t exec_schema_on(sqlite3* db, const std::string& sql) {
  try {
    return run_schema_statement(db, sql);
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

}  // namespace Tarvik
