// Statement helpers of the store (see statement.h).
#include "client/store/statement.h"

#include <exception>
#include <type_traits>
#include <variant>

#include "tarvik/tarvik.h"

namespace Tarvik {

namespace {

// Steps once, which runs an insert, update or delete to its end. A statement that returns rows
// stops at its first one, and that counts as success.
int32_t run_statement(sqlite3* db, const std::string& sql, const SqlValues& values) {
  Statement statement = prepare_statement(db, sql);
  if (!statement || !bind_values(statement.get(), values)) return RET_SQL_PREPARE_FAILED;
  const int rc = sqlite3_step(statement.get());
  if (step_succeeded(rc)) return RET_OK;
  // A row for the same (zvid, nid) is already stored: callers rely on this meaning "already
  // there", and the stored row stays as it was. Our connections report extended codes.
  if (rc == SQLITE_CONSTRAINT_UNIQUE) return RET_OK;
  return RET_ERROR;
}

}  // namespace

Statement prepare_statement(sqlite3* db, const std::string& sql) {
  if (db == nullptr) return nullptr;
  sqlite3_stmt* raw = nullptr;
  // The null tail pointer discards whatever follows the first statement, so sql should hold just
  // one.
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK) return nullptr;
  return statement;
}

// The count is compared first because SQLite treats an unbound parameter as NULL, so a short list
// would otherwise run with wrong values instead of failing.
bool bind_values(sqlite3_stmt* statement, const SqlValues& values) {
  if (sqlite3_bind_parameter_count(statement) != static_cast<int>(values.size())) return false;
  int index = 1;
  for (const SqlValue& value : values) {
    const int rc = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary value list may be gone
            // before the first step.
            return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            return sqlite3_bind_int64(statement, index, v);
          } else {
            return sqlite3_bind_null(statement, index);
          }
        },
        value.value);
    if (rc != SQLITE_OK) return false;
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
  if (begun_ && !finished_) exec_sql_on(db_, "rollback", {});
}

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

}  // namespace Tarvik
