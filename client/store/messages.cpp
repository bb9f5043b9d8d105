// The statements over T_NOTIFICATION. Condition texts come from the callers' fixed words and
// parameters only; every value is bound. A statement that fails after it prepared is a
// failure: callers must not take a partial list or an unchanged count for the answer.
#include "client/store/messages.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <string>

#include "client/core/logger.h"
#include "client/core/number_text.h"
#include "client/core/sdk_context.h"
#include "client/store/escape.h"
#include "client/store/statement.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

namespace {

// How a column's value becomes the record's text.
enum class Read { as_is, stored_form, int32 };

// An entry's position is its result column number, and its name is both the selected column and
// the record's key, so one table drives the query and the reading of its rows.
struct Column {
  const char* name;
  Read read;
};

// The 27 columns in schema order.
constexpr Column kColumns[] = {
    {"id", Read::as_is},          {"nid", Read::as_is},
    {"msg_class", Read::stored_form}, {"create_time", Read::int32},
    {"expire_time", Read::int32},  {"received_time", Read::int32},
    {"title", Read::stored_form},  {"remark", Read::stored_form},
    {"icon_url", Read::stored_form}, {"h5_url", Read::stored_form},
    {"jump", Read::stored_form},   {"box", Read::int32},
    {"pop_type", Read::int32},     {"show_frequency", Read::int32},
    {"frequency", Read::int32},    {"sticky", Read::int32},
    {"sticky_expire", Read::int32}, {"msg_type", Read::stored_form},
    {"ad_position_id", Read::int32}, {"ext", Read::stored_form},
    {"devid", Read::stored_form},  {"zvid", Read::int32},
    {"is_read", Read::int32},      {"reserved_text", Read::stored_form},
    {"reserved_int", Read::int32}, {"ad_position_str", Read::stored_form},
    {"pid", Read::int32},
};
// Catches an entry added or dropped by accident. Two swapped entries pass, but they stay paired
// with their values because the select list is built from the same table.
static_assert(sizeof(kColumns) / sizeof(kColumns[0]) == 27, "27 columns");

// Naming the columns ties result column n to kColumns[n], which read_row relies on, whatever order
// the table itself has.
std::string select_columns() {
  std::string list;
  for (const Column& column : kColumns) {
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return "select " + list + " from T_NOTIFICATION";
}

// The leading space lets the clause follow a table name directly. An empty condition gives no
// clause at all, so the statement then covers every row.
std::string where(const MsgFilter& filter) {
  return filter.condition.empty() ? "" : " where (" + filter.condition + ")";
}

// column_cstr gives null for SQL NULL, and building a std::string from null is undefined, so NULL
// becomes an empty text here.
std::string text_or_empty(const char* text) { return text ? text : ""; }

// The statement must stand on a row of a select_columns query. The values are copied into the
// record because the pointers from column_cstr do not outlive the next step.
NotificationRecord read_row(sqlite3_stmt* statement) {
  NotificationRecord record;
  for (int col = 0; col < static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0])); ++col) {
    const Column& column = kColumns[col];
    std::string value;
    switch (column.read) {
      case Read::as_is:
        value = text_or_empty(column_cstr(statement, col));
        break;
      case Read::stored_form:
        value = sql_unescape(column_cstr(statement, col));
        break;
      // For example, a stored 4294967297 (2^32 + 1) reads as "1", and NULL reads as "0".
      case Read::int32:
        // The 32-bit reader on purpose: a wider stored value comes back as its low 32 bits.
        value = std::to_string(sqlite3_column_int(statement, col));
        break;
    }
    record.emplace(column.name, std::move(value));
  }
  return record;
}

int32_t count_msgs_unguarded(const MsgFilter& filter, int32_t& count) {
  const ConnectionUse connection;
  Statement statement = prepare_statement(connection.get(), "select count(*) from T_NOTIFICATION" + where(filter));
  if (!statement || !bind_values(statement.get(), filter.values)) return RET_SQL_PREPARE_FAILED;
  const int rc = step_statement(statement.get());
  if (rc == SQLITE_ROW) {
    count = sqlite3_column_int(statement.get(), 0);
    return RET_OK;
  }
  return rc == SQLITE_DONE ? RET_OK : RET_ERROR;
}

int32_t query_unread_nids_unguarded(std::list<std::string>& nids) {
  const int32_t zvid = SdkContext::get_zvid();
  const ConnectionUse connection;
  Statement statement = prepare_statement(
      connection.get(), "select nid from T_NOTIFICATION where is_read = 0 and (zvid = 0 or zvid = ?)");
  if (!statement || !bind_values(statement.get(), {SqlValue::integer(zvid)})) return RET_SQL_PREPARE_FAILED;
  int rc;
  while ((rc = step_statement(statement.get())) == SQLITE_ROW) {
    nids.push_back(text_or_empty(column_cstr(statement.get(), 0)));
  }
  if (rc == SQLITE_DONE) return RET_OK;
  nids.clear();
  return RET_ERROR;
}

int32_t query_msgs_unguarded(const MsgFilter& filter, MsgOrder order, int32_t offset, int32_t limit,
                             NotificationList& records) {
  std::string sql = select_columns() + where(filter);
  if (order == ORDER_CREATE_TIME_ASC) sql += " order by create_time asc";
  if (order == ORDER_CREATE_TIME_DESC) sql += " order by create_time desc";
  SqlValues values = filter.values;
  if (limit > 0) {
    sql += " limit ?, ?";  // offset, then count
    values.push_back(SqlValue::integer(std::max(offset, 0)));
    values.push_back(SqlValue::integer(limit));
  }
  const ConnectionUse connection;
  Statement statement = prepare_statement(connection.get(), sql);
  if (!statement || !bind_values(statement.get(), values)) return RET_SQL_PREPARE_FAILED;
  int rc;
  while ((rc = step_statement(statement.get())) == SQLITE_ROW) records.push_back(read_row(statement.get()));
  if (rc == SQLITE_DONE) return RET_OK;
  records.clear();
  return RET_ERROR;
}

}  // namespace

int32_t count_msgs(const MsgFilter& filter, int32_t& count) {
  try {
    return count_msgs_unguarded(filter, count);
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

// The handler empties the list again because an exception can come after some nids were added; the
// caller gets the complete list or an empty one.
int32_t query_unread_nids(std::list<std::string>& nids) {
  nids.clear();
  try {
    return query_unread_nids_unguarded(nids);
  } catch (const std::exception&) {
    nids.clear();
    return RET_ERROR;
  }
}

int32_t query_msgs(const MsgFilter& filter, MsgOrder order, int32_t offset, int32_t limit,
                   NotificationList& records) {
  records.clear();
  try {
    return query_msgs_unguarded(filter, order, offset, limit, records);
  } catch (const std::exception&) {
    records.clear();
    return RET_ERROR;
  }
}

// Looks for the exact zvid only: a copy stored under 0 is not found for "42", although delete_msg
// would remove it. A failed query also gives false, so false does not prove that the message is
// absent.
bool has_msg(const std::string& nid, const std::string& zvid) {
  if (nid.empty() || zvid.empty()) return false;
  try {
    int32_t count = 0;
    const int32_t rc = count_msgs(
        {"nid = ? and zvid = ?", {SqlValue::text(nid), SqlValue::integer(read_int64(zvid))}}, count);
    return rc == RET_OK && count > 0;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t delete_msg(const std::string& nid, const std::string& zvid) {
  if (nid.empty() || zvid.empty()) return RET_PARAM_INVALID;
  try {
    // "0" is the device-wide scope: the message goes for every user.
    if (zvid == "0") return exec_sql("delete from T_NOTIFICATION where nid = ?", {SqlValue::text(nid)});
    // With nid "7" and zvid "42" this removes the copies stored under 0 and 42 and leaves one
    // stored under 43.
    return exec_sql("delete from T_NOTIFICATION where nid = ? and (zvid = 0 or zvid = ?)",
                    {SqlValue::text(nid), SqlValue::integer(read_int64(zvid))});
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

bool is_msg_read(const std::string& nid, const std::string& zvid) {
  if (nid.empty() || zvid.empty()) return false;
  const ConnectionUse connection;
  Statement statement =
      prepare_statement(connection.get(), "select is_read from T_NOTIFICATION where nid = ? and zvid = ?");
  if (!statement || !bind_values(statement.get(), {SqlValue::text(nid), SqlValue::integer(read_int64(zvid))})) {
    return false;
  }
  return step_statement(statement.get()) == SQLITE_ROW && sqlite3_column_int(statement.get(), 0) == 1;
}

// A failed count is reported as 0, the same as nothing expired. The comparison is strict: with
// time 100, a row expiring at 99 counts and one expiring at 100 does not.
int32_t count_expired_msgs(const std::string& zvid, bool sticky, int64_t time) {
  if (zvid.empty()) return 0;
  MsgFilter filter;
  filter.condition = sticky ? "(zvid = 0 or zvid = ?) and sticky = 1 and sticky_expire < ?"
                            : "(zvid = 0 or zvid = ?) and expire_time < ?";
  // Both conditions take zvid first and the time second, so one value list fits either; a changed
  // condition must keep that order.
  filter.values = {SqlValue::integer(read_int64(zvid)), SqlValue::integer(time)};
  int32_t count = 0;
  if (count_msgs(filter, count) != RET_OK) return 0;
  return count;
}

// Clears the flag for all users and keeps the rows themselves; only delete_expire_msg removes rows
// by time, and it looks at expire_time instead.
bool cancel_sticky_expire_msg(int64_t time) {
  const bool ok =
      exec_sql("update T_NOTIFICATION set sticky = 0 where sticky_expire < ?", {SqlValue::integer(time)}) == RET_OK;
  if (!ok) log_error("cancel_sticky_expire_msg failed!");
  return ok;
}

// Applies to every user's rows, sticky ones included, since only expire_time is compared.
bool delete_expire_msg(int64_t time) {
  const bool ok = exec_sql("delete from T_NOTIFICATION where expire_time < ?", {SqlValue::integer(time)}) == RET_OK;
  if (!ok) log_error("delete_expire_msg failed!");
  return ok;
}

}  // namespace Tarvik
