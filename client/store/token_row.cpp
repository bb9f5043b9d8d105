// The token row: one row of T_TOKEN that carries the bound user, the device's client
// signature, the user token and the machine number across processes. The token is kept
// protected for the current user; the other texts, and the protected value as a whole, are
// in the stored form.
#include "client/store/token_row.h"

#include <sqlite3.h>

#include <exception>
#include <mutex>
#include <string>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/platform/data_protection.h"
#include "client/store/database.h"
#include "client/store/escape.h"
#include "client/store/statement.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

namespace {

// Makes a save or a load one step, so that concurrent saves never leave two rows and a load
// never sees a half-replaced row. config_mutex is taken inside it, never the other way round.
std::mutex token_row_mutex;

// The token a stored value stands for: a protected value opens (or gives an empty token when
// it is not ours); anything else was written in clear by an older version.
std::string token_from_row(const std::string& value) {
  if (value.empty() || !platform::is_protected_text(value)) return value;
  std::string token;
  if (!platform::unprotect_text(value, token)) return "";
  return token;
}

int32_t load_token_locked(sqlite3* db) {
  Statement statement = prepare_statement(db, "select zvid, devid, token, machine_no from T_TOKEN");
  if (!statement) return RET_SQL_PREPARE_FAILED;
  const int rc = step_statement(statement.get());
  if (rc == SQLITE_DONE) return RET_OK;
  // A row that cannot be read must not pass for an empty table: the next save would then
  // replace the saved user and token with empty values.
  if (rc != SQLITE_ROW) return RET_ERROR;
  const int32_t zvid = sqlite3_column_int(statement.get(), 0);
  std::string client_sign = sql_unescape(column_cstr(statement.get(), 1));
  std::string token = token_from_row(sql_unescape(column_cstr(statement.get(), 2)));
  std::string machine_no = sql_unescape(column_cstr(statement.get(), 3));
  std::lock_guard<std::mutex> config(config_mutex);
  sdk_ctx.zvid = zvid;
  sdk_ctx.client_sign.swap(client_sign);
  sdk_ctx.token.swap(token);
  sdk_ctx.machine_no.swap(machine_no);
  return RET_OK;
}

int32_t save_token_locked(sqlite3* db) {
  if (db == nullptr) return RET_SQL_PREPARE_FAILED;
  int32_t zvid = 0;
  std::string token, client_sign, machine_no;
  {
    std::lock_guard<std::mutex> config(config_mutex);
    zvid = sdk_ctx.zvid;
    token = sdk_ctx.token;
    client_sign = sdk_ctx.client_sign;
    machine_no = sdk_ctx.machine_no;
  }
  std::string stored_token;
  if (!token.empty() && !platform::protect_text(token, stored_token)) return RET_ERROR;
  // The old row goes only with the new one in: a failure or a kill in between leaves the old
  // row, never none (which would forget the bound user).
  Transaction transaction(db);
  if (!transaction.begun()) return RET_ERROR;
  int32_t rc = exec_sql_on(db, "delete from T_TOKEN", {});
  if (rc != RET_OK) return rc;
  rc = exec_sql_on(db, "insert into T_TOKEN (zvid, token, devid, machine_no) values (?, ?, ?, ?)",
                   {SqlValue::integer(zvid), SqlValue::text(sql_escape(stored_token)),
                    SqlValue::text(sql_escape(client_sign)), SqlValue::text(sql_escape(machine_no))});
  if (rc != RET_OK) return rc;  // rolled back: the old row stays
  return transaction.commit() ? RET_OK : RET_ERROR;
}

}  // namespace

int32_t load_token_from(sqlite3* db) {
  try {
    std::lock_guard<std::mutex> lock(token_row_mutex);
    return load_token_locked(db);
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

int32_t load_token() {
  const ConnectionUse connection;
  return load_token_from(connection.get());
}

int32_t save_token() {
  int32_t rc = RET_ERROR;
  try {
    // The connection first, then the row's lock: the order every store operation keeps. The
    // use is sole, so that no other thread's statement joins the transaction.
    const ConnectionUse connection(ConnectionUse::Sharing::sole);
    std::lock_guard<std::mutex> lock(token_row_mutex);
    rc = save_token_locked(connection.get());
  } catch (const std::exception&) {
    rc = RET_ERROR;
  }
  // Callers go on, but the bound user will not survive a restart: worth a line of its own.
  if (rc != RET_OK) log_error("save_token, error=[%d].", rc);
  return rc;
}

}  // namespace Tarvik
