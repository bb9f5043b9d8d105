// The store's own statement helpers: a statement that finalises itself, binding a list of
// SqlValues, reading a text column, and exec_sql on a given connection. Only the store's
// files use them; everything else goes through database.h, messages.h and insert.h.
//
// Thread safety: a Statement belongs to the one call that prepared it; a connection may be
// used from any thread (serialized mode).
#ifndef TARVIK_CLIENT_STORE_STATEMENT_H
#define TARVIK_CLIENT_STORE_STATEMENT_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "client/store/database.h"

namespace Tarvik {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
// A prepared statement, finalised when it goes out of scope.
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Every failure of a statement on a connection (it does not prepare, a value does not bind, a
// step fails) logs one error line with SQLite's result code and its text, and never a bound
// value, through the functions below; a unique-index conflict is left to the caller.

// Prepares the whole of sql on db. Null when db is null (nothing logged) or the statement
// does not prepare (logged with SQLite's message, which tells what in sql it refused).
Statement prepare_statement(sqlite3* db, const std::string& sql);
// prepare_statement for a question about the schema: a statement that does not prepare is
// the answer (a missing column, say), so nothing is logged.
Statement prepare_probe(sqlite3* db, const std::string& sql);

// Binds values to parameters 1, 2, ... in order (text as TEXT with its full length, integer
// as INTEGER, null as NULL). False when their number differs from the statement's
// parameters or a bind fails; the statement must then not run.
bool bind_values(sqlite3_stmt* statement, const SqlValues& values);

// Steps statement once and returns SQLite's result. A result other than a row, the end or a
// unique-index conflict is logged.
int step_statement(sqlite3_stmt* statement);

// Column col of the current row as a C text; null for SQL NULL. Valid until the next step.
const char* column_cstr(sqlite3_stmt* statement, int col);

// exec_sql on the given connection (exec_sql itself uses db_handle). A null db gives
// RET_SQL_PREPARE_FAILED.
int32_t exec_sql_on(sqlite3* db, const std::string& sql, const SqlValues& values);

// exec_sql_on for a statement of the schema, which binds no values, where a unique-index
// conflict is a failure like any other: a unique index that cannot be built over the rows
// already stored. A failure while it runs is logged with the connection's message, which can
// name only the schema's tables and columns. RET_OK, RET_SQL_PREPARE_FAILED (also for a null
// db) or RET_ERROR.
int32_t exec_schema_on(sqlite3* db, const std::string& sql);

// A transaction on db, begun when made ("begin immediate", which waits out another
// connection's write lock as any statement does) and rolled back when it goes without a
// commit. Run it inside a sole ConnectionUse, so no other thread's statement joins it.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool begun() const { return begun_; }
  // True while the transaction is open: begun, not finished, and not ended by SQLite itself,
  // which rolls the whole transaction back after some failures of a statement (a full disk,
  // an I/O error, memory). After that, a statement would run on its own and stay stored.
  bool active() const;
  // True when the changes are stored; else they are rolled back.
  bool commit();

 private:
  sqlite3* db_;
  bool begun_;
  bool finished_ = false;
};

// True for the results of a step that ran to a row or to the end.
inline bool step_succeeded(int rc) { return rc == SQLITE_ROW || rc == SQLITE_DONE; }

}  // namespace Tarvik

#endif
