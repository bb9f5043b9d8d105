// The store's connection: opening "tarvik.db" in the host's data directory, the schema and
// its migration steps, and exec_sql. The connection is shared by host threads and the
// background task; SQLite's serialized mode orders their calls.
//
// A second open_db while a connection is open makes the new connection current but leaves
// the earlier one open: the background task may still be inside a statement on it. Both are
// closed by close_db, which runs only once the task has ended.
#include "client/store/database.h"

#include <sqlite3.h>

#include <cassert>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "client/core/logger.h"
#include "client/platform/os_error.h"
#include "client/platform/path_separator.h"
#include "client/store/statement.h"
#include "client/store/token_row.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

std::atomic<sqlite3*> db_handle{nullptr};

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX |
                           SQLITE_OPEN_SHAREDCACHE;
static_assert(kOpenFlags == 0x30006, "open flags");

constexpr char kCreateToken[] =
    "CREATE TABLE IF NOT EXISTS T_TOKEN (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,zvid "
    "INTEGER,devid TEXT,token TEXT,machine_no TEXT);";
constexpr char kCreateNotification[] =
    "CREATE TABLE IF NOT EXISTS T_NOTIFICATION (id INTEGER NOT NULL PRIMARY KEY "
    "AUTOINCREMENT,nid TEXT,msg_class TEXT,create_time INTEGER,expire_time INTEGER,received_time "
    "INTEGER,title TEXT,remark TEXT,icon_url TEXT,h5_url TEXT,jump TEXT,box INTEGER,pop_type "
    "INTEGER,show_frequency INTEGER,frequency INTEGER,sticky INTEGER,sticky_expire INTEGER,msg_type "
    "TEXT,ad_position_id INTEGER,ext TEXT,devid TEXT,zvid INTEGER,is_read INTEGER,reserved_text "
    "TEXT,reserved_int INTEGER,ad_position_str TEXT,pid INTEGER);";
constexpr char kCreateIndex[] = "CREATE UNIQUE INDEX sindex ON T_NOTIFICATION(zvid,nid)";

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Held shared by every store operation, exclusively while the connection is swapped or
// closed. It also guards the two objects below.
std::shared_mutex connection_mutex;
thread_local int connection_uses = 0;  // this thread's nesting of ConnectionUse

// Connections that a later open_db replaced; closed by close_db.
std::vector<sqlite3*> retired_connections;
// The file of the current connection, so that opening the same store again reuses it.
std::string current_path;

// Held by open_db for its whole run. Overlapping opens of a store that is not open yet would
// each open a connection to the file; on the shared cache their table locks refuse each
// other's statements at once (SQLITE_LOCKED, which no busy handler hears). One after the
// other, the later open finds the earlier one's connection current and sets it up again.
// Taken before connection_mutex, never while it or a ConnectionUse is held.
std::mutex open_mutex;

// Names are pasted into statement texts, so only plain identifiers pass.
bool is_identifier(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool index_exists_on(sqlite3* db, const std::string& name) {
  if (!is_identifier(name)) return false;
  Statement statement = prepare_statement(db, "pragma index_info(" + name + ")");
  return statement && step_statement(statement.get()) == SQLITE_ROW;
}

int32_t create_tables_on(sqlite3* db) {
  int32_t rc = exec_sql_on(db, kCreateToken, {});
  if (rc != RET_OK) {
    log_error("create table %s failed!", "T_TOKEN");
    return rc;
  }
  rc = exec_sql_on(db, kCreateNotification, {});
  if (rc != RET_OK) {
    log_error("create table %s failed!", "T_NOTIFICATION");
    return rc;
  }
  if (!index_exists_on(db, "sindex")) {
    // Rows that repeat a (zvid, nid) make the index fail; a store without it would take
    // every later copy of a message as a new one, so it is refused instead.
    rc = exec_schema_on(db, kCreateIndex);
    if (rc != RET_OK) {
      log_error("create unique sindex failed!");
      return rc;
    }
  }
  return RET_OK;
}

// Makes fresh current; the connection it replaces is kept for close_db.
void make_current(Connection fresh, const std::string& path) {
  assert(connection_uses == 0);
  const ConnectionWaiter waiter;
  std::unique_lock<std::shared_mutex> lock(connection_mutex);
  retired_connections.reserve(retired_connections.size() + 1);  // the push below cannot throw
  std::string new_path = path;
  sqlite3* earlier = db_handle.exchange(fresh.release());
  if (earlier != nullptr) retired_connections.push_back(earlier);
  current_path.swap(new_path);
}

// Opening the store that is open already (a second initSDK for the same folder, also one
// that overlapped the open) sets it up on the connection in use: a second connection to the
// same file would compete with it for the shared cache's table locks, and every statement
// losing that race would fail at once. Returns false when no connection to path is open.
bool reopen_current(const std::string& path, int32_t& result) {
  const ConnectionUse connection;
  if (connection.get() == nullptr || path != current_path) return false;
  result = create_tables_on(connection.get()) == RET_OK && load_token_from(connection.get()) == RET_OK
               ? RET_OK
               : RET_DB_OPEN_FAILED;
  return true;
}

// Whether the store on db takes writes. SQLite opens a write-protected file read-only
// without failing, and a writable file in a folder where it cannot make its rollback journal
// read-write; either way every later write would fail. A trial write, rolled back, tells the
// second case apart without changing the file: it fails before the journal exists, and when
// it succeeds the changed page never leaves SQLite's cache. Another connection's lock tells
// nothing, so it is no reason to refuse the store.
bool takes_writes(sqlite3* db) {
  if (sqlite3_db_readonly(db, "main") == 1) {
    log_error("open_db, the store is read-only.");
    return false;
  }
  Transaction trial(db);
  if (!trial.begun()) return true;
  Statement write = prepare_statement(db, "insert into T_TOKEN default values");
  if (!write) return true;
  const int primary = step_statement(write.get()) & 0xff;
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) {
    log_error("open_db, the store cannot be written.");
    return false;
  }
  return true;
}

// The system's side of the latest failure on db, where SQLite kept one (a file it could not
// open, read or write). db is one that this open made and no other thread has used, so the
// failure is this open's.
void log_os_error(sqlite3* db) {
  const int code = db != nullptr ? sqlite3_system_errno(db) : 0;
  if (code != 0) log_error("open_db, os error=[%d] %s.", code, platform::os_error_text(code).c_str());
}

int32_t open_db_at(const std::string& dir) {
  if (dir.empty()) {
    log_error("open_db, no folder given.");
    return RET_DB_OPEN_FAILED;
  }
  const std::string path = db_path(dir);
  int32_t reopened = RET_OK;
  if (reopen_current(path, reopened)) return reopened;
  // Refused once SQLite is initialised in the process; the mode set first then stays.
  sqlite3_config(SQLITE_CONFIG_SERIALIZED);
  const int initialized = sqlite3_initialize();
  if (initialized != SQLITE_OK) {
    log_error("open_db, sqlite3_initialize error=[%d] %s.", initialized, sqlite3_errstr(initialized));
    return RET_DB_OPEN_FAILED;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  Connection fresh(raw);  // closed on every way out below, also when the open failed
  if (rc != SQLITE_OK) {
    // The reason goes with the connection: read it first. Null only when memory ran out.
    const int code = raw != nullptr ? sqlite3_extended_errcode(raw) : rc;
    log_error("open_db, cannot open the store, error=[%d] %s.", code,
              raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    if (code == SQLITE_CANTOPEN_ISDIR) {
      // SQLite looked before it opened (on Windows): no call of the system failed, so the
      // system has no error to tell.
      log_error("open_db, the store's path is a folder.");
    } else {
      log_os_error(raw);
    }
    return RET_DB_OPEN_FAILED;
  }
  // exec_sql tells the unique-index conflict from other constraint failures by this code.
  sqlite3_extended_result_codes(fresh.get(), 1);
  // A statement that meets another connection's lock waits for it within the budgets: without
  // waiting, a pulled message would be handed to the host and never stored whenever a reader
  // happened to hold the file.
  install_busy_handler(fresh.get());
  // Each step logs SQLite's reason when it fails; the system's follows.
  if (create_tables_on(fresh.get()) != RET_OK || load_token_from(fresh.get()) != RET_OK ||
      !takes_writes(fresh.get())) {
    log_os_error(fresh.get());
    return RET_DB_OPEN_FAILED;
  }
  make_current(std::move(fresh), path);
  return RET_OK;
}

}  // namespace

std::string db_path(const std::string& dir) {
  const char separator = platform::separator_after(dir);
  std::string path = dir;
  if (path.empty() || path.back() != separator) path += separator;
  return path + "tarvik.db";
}

int32_t open_db(const std::string& dir) {
  try {
    // On record before the wait, as for connection_mutex: an open under way that waits for
    // another process's lock gives up within this thread's budget too.
    const ConnectionWaiter waiter;
    std::lock_guard<std::mutex> one_at_a_time(open_mutex);
    return open_db_at(dir);
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

ConnectionUse::ConnectionUse(Sharing sharing) : sole_(sharing == Sharing::sole) {
  if (sole_) {
    assert(connection_uses == 0);
    connection_mutex.lock();
  } else if (connection_uses == 0) {
    connection_mutex.lock_shared();
  }
  ++connection_uses;  // the operations inside share this use instead of locking again
  db_ = db_handle.load();
}

ConnectionUse::~ConnectionUse() {
  if (--connection_uses > 0) return;
  if (sole_) {
    connection_mutex.unlock();
  } else {
    connection_mutex.unlock_shared();
  }
}

void close_db() {
  assert(connection_uses == 0);
  const ConnectionWaiter waiter;
  std::unique_lock<std::shared_mutex> lock(connection_mutex);
  sqlite3_close_v2(db_handle.exchange(nullptr));
  for (sqlite3* db : retired_connections) sqlite3_close_v2(db);
  retired_connections.clear();
  current_path.clear();
}

bool db_is_open() { return db_handle.load() != nullptr; }

int32_t create_tables() {
  try {
    const ConnectionUse connection;
    if (connection.get() == nullptr) return RET_SQL_PREPARE_FAILED;
    return create_tables_on(connection.get());
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

bool index_exists(const std::string& name) {
  try {
    const ConnectionUse connection;
    return index_exists_on(connection.get(), name);
  } catch (const std::exception&) {
    return false;
  }
}

bool column_exists(const std::string& table, const std::string& column) {
  if (!is_identifier(table) || !is_identifier(column)) return false;
  try {
    // Only the prepare matters: SQLite refuses a column or table that does not exist.
    const ConnectionUse connection;
    return prepare_probe(connection.get(), "select " + column + " from " + table + " limit 1") != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

bool add_column(const std::string& table, const std::string& column, const std::string& type) {
  if (!is_identifier(table) || !is_identifier(column) || !is_identifier(type)) return false;
  try {
    return exec_sql("alter table " + table + " add " + column + " " + type) == RET_OK;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t exec_sql(const std::string& sql, const SqlValues& values) {
  const ConnectionUse connection;
  return exec_sql_on(connection.get(), sql, values);
}

}  // namespace Tarvik
