// The store's connection and schema: the one SQLite connection db_handle, opened by open_db
// in the host's data directory ("tarvik.db"), the schema with its unique index sindex, the
// migration steps for older databases, and exec_sql, through which every statement without
// a result set runs with its values bound.
//
// Thread safety: SQLite runs in serialized mode and the connection is opened full-mutex, so
// host threads and the background task use it at the same time; the store adds no lock
// around statements, except around a transaction (a sole ConnectionUse). A statement that
// meets another connection's lock waits for it within the budget of its thread and of every
// other thread inside a store operation (client/store/busy_handler.h). Every statement is
// prepared, bound, stepped and finalised in one call, inside a ConnectionUse, so that
// releasing or reopening the store waits until no operation is inside one: a connection is
// never closed under a running statement. An operation while no connection is open fails
// cleanly (RET_SQL_PREPARE_FAILED or false).
#ifndef TARVIK_CLIENT_STORE_DATABASE_H
#define TARVIK_CLIENT_STORE_DATABASE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "client/store/busy_handler.h"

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

// The current connection; null while none is open. Read it through a ConnectionUse.
extern std::atomic<sqlite3*> db_handle;

// One store operation's use of the current connection: while it lives, close_db and the
// swap of a reopen wait, so the connection it gives stays open. Uses nested on one thread
// (an operation built of others) share the outermost one. The thread's budget for waiting
// for another process's lock is on record from before it waits for the connection (one of
// its own for this use when none is open).
//
// A sole use (for a transaction, which on a shared connection would otherwise take in the
// statements that other threads run meanwhile) also keeps every other thread's store
// operations waiting until it ends. REQUIRES for a sole use: no other use alive on this thread.
class ConnectionUse {
 public:
  enum class Sharing { shared, sole };
  explicit ConnectionUse(Sharing sharing = Sharing::shared);
  ~ConnectionUse();
  ConnectionUse(const ConnectionUse&) = delete;
  ConnectionUse& operator=(const ConnectionUse&) = delete;

  // The connection, or null when none is open.
  sqlite3* get() const { return db_; }

 private:
  ConnectionWaiter waiter_;  // first: on record before the wait for connection_mutex
  sqlite3* db_;
  bool sole_;
};

// The database file in dir, joined with the platform's separator (path_separator.h); the
// separator is left out when dir already ends with it.
std::string db_path(const std::string& dir);

// Opens or creates "tarvik.db" in dir, creates the schema and loads the token row into
// sdk_ctx, and makes the new connection current. RET_OK, RET_DB_OPEN_FAILED (also for an
// empty dir, for a store that cannot be written, the file then left as it was, and for one
// whose unique index sindex cannot be built over the rows it holds, which are kept) or
// RET_ERROR; on failure the new connection is closed and db_handle is as it was. Every
// RET_DB_OPEN_FAILED logs its reason: SQLite's message and, where the system failed a call on
// the file, the system's error in words. Opens run one at a time: one that overlaps an open
// of the same file waits for it and then uses its connection.
// REQUIRES: not called inside a store operation (no ConnectionUse alive on this thread). A
// connection that was current before stays open (another thread may still use it) until
// close_db.
int32_t open_db(const std::string& dir);
// Closes the current connection and every earlier one that open_db replaced; db_handle is
// null afterwards. Waits for the store operations under way on other threads, which wait
// for another process's lock no longer than the caller's budget allows.
// REQUIRES: not called inside a store operation (no ConnectionUse alive on this thread).
void close_db();
// True while a connection is open.
bool db_is_open();

// The schema statements on the current connection: RET_OK or the failing statement's result.
int32_t create_tables();
// Whether an index of that name exists; false on any failure.
bool index_exists(const std::string& name);
// The migration steps. Only the library's own constant names may reach them; a name that is
// not a plain SQL identifier is refused (false). False on any failure.
bool column_exists(const std::string& table, const std::string& column);
bool add_column(const std::string& table, const std::string& column, const std::string& type);

// Runs one statement that returns no rows the caller wants, with values bound to
// parameters 1, 2, ... in order. RET_OK; RET_SQL_PREPARE_FAILED when it does not prepare,
// when no connection is open, or when the number of values differs from the statement's
// parameters; RET_ERROR when it fails while running or memory runs out, except a
// unique-index conflict (a row already stored), which is RET_OK.
int32_t exec_sql(const std::string& sql, const SqlValues& values = {});

}  // namespace Tarvik

#endif
