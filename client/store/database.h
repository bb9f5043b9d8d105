// The store's connection and schema: the one SQLite connection db_handle, opened by open_db
// in the host's data directory ("tarvik.db"), the schema with its unique index sindex, the
// migration steps for older databases, and exec_sql, through which every statement without
// a result set runs with its values bound.
//
// Thread safety: SQLite runs in serialized mode and the connection is opened full-mutex, so
// host threads and the background task use it at the same time; the store adds no lock
// around statements. Every statement is prepared, bound, stepped and finalised in one call.
// An operation while no connection is open fails cleanly (RET_SQL_PREPARE_FAILED or false).
#ifndef TARVIK_CLIENT_STORE_DATABASE_H
#define TARVIK_CLIENT_STORE_DATABASE_H

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace Tarvik {

// One value for one positional parameter: TEXT, INTEGER or NULL.
struct SqlValue {
  std::variant<std::monostate, std::string, int64_t> value;

  static SqlValue text(std::string t) { return SqlValue{std::move(t)}; }
  static SqlValue integer(int64_t i) { return SqlValue{i}; }
  static SqlValue null() { return SqlValue{}; }
};
using SqlValues = std::vector<SqlValue>;

// Opens or creates "tarvik.db" in dir, creates the schema and loads the token row into
// sdk_ctx. RET_OK, RET_DB_OPEN_FAILED or RET_ERROR; on failure no connection is left open.
int32_t open_db(const std::string& dir);
// Closes the connection (and any connection an earlier open left behind); db_handle is null
// afterwards. REQUIRES: no store operation runs on another thread.
void close_db();
// True while a connection is open.
bool db_is_open();

int32_t create_tables();
bool index_exists(const std::string& name);
// Only the library's own constant names may reach these two.
bool column_exists(const std::string& table, const std::string& column);
bool add_column(const std::string& table, const std::string& column, const std::string& type);

// Runs one statement that returns no rows the caller wants, with values bound to
// parameters 1, 2, ... in order. RET_OK; RET_SQL_PREPARE_FAILED when it does not prepare;
// RET_ERROR when it fails while running, except a unique-index conflict (a row already
// stored), which is RET_OK.
int32_t exec_sql(const std::string& sql, const SqlValues& values = {});

}  // namespace Tarvik

#endif
