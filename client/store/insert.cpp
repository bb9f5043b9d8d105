// Storing one message record as a new row, or a batch of them in one transaction. Every
// value is bound; a key the record lacks gets its column's default. Which texts an integer
// column accepts is decided by SQLite itself, so that a value is refused here exactly when
// SQLite would keep it as text.
#include "client/store/insert.h"

#include <sqlite3.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "client/core/clock.h"
#include "client/core/number_text.h"
#include "client/core/sdk_context.h"
#include "client/store/database.h"
#include "client/store/escape.h"
#include "client/store/messages.h"
#include "client/store/statement.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

namespace {

constexpr char kInsert[] =
    "insert into T_NOTIFICATION (nid, msg_class, create_time, expire_time, received_time, title, "
    "remark, icon_url, h5_url, jump, box, pop_type, show_frequency, frequency, sticky, "
    "sticky_expire, msg_type, ad_position_id, ext, devid, zvid, is_read, reserved_text, "
    "reserved_int, ad_position_str, pid) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";

// How a column's value is made from the record.
enum class Kind { nid, text, integer, time32, zvid, create_time };

struct Column {
  const char* key;
  Kind kind;
};

// The 26 columns in the insert's order.
constexpr Column kColumns[] = {
    {"nid", Kind::nid},           {"msg_class", Kind::text},      {"create_time", Kind::create_time},
    {"expire_time", Kind::time32}, {"received_time", Kind::integer}, {"title", Kind::text},
    {"remark", Kind::text},       {"icon_url", Kind::text},       {"h5_url", Kind::text},
    {"jump", Kind::text},         {"box", Kind::integer},         {"pop_type", Kind::integer},
    {"show_frequency", Kind::integer}, {"frequency", Kind::integer}, {"sticky", Kind::integer},
    {"sticky_expire", Kind::time32}, {"msg_type", Kind::text},    {"ad_position_id", Kind::integer},
    {"ext", Kind::text},          {"devid", Kind::text},          {"zvid", Kind::zvid},
    {"is_read", Kind::integer},   {"reserved_text", Kind::text},  {"reserved_int", Kind::integer},
    {"ad_position_str", Kind::text}, {"pid", Kind::integer},
};
static_assert(sizeof(kColumns) / sizeof(kColumns[0]) == 26, "26 columns");

// Asks SQLite whether a text stored into an INTEGER column becomes a number: the same
// numeric affinity the insert applies, so the answer matches the stored result exactly.
class NumberTest {
 public:
  explicit NumberTest(sqlite3* db) : statement_(prepare_statement(db, "select ?")) {}
  bool ready() const { return statement_ != nullptr; }

  bool is_number(const std::string& text) {
    sqlite3_stmt* s = statement_.get();
    sqlite3_reset(s);
    if (!bind_values(s, {SqlValue::text(text)}) || step_statement(s) != SQLITE_ROW) return false;
    sqlite3_value* value = sqlite3_value_dup(sqlite3_column_value(s, 0));
    sqlite3_reset(s);
    if (value == nullptr) throw std::bad_alloc();
    const int type = sqlite3_value_numeric_type(value);
    sqlite3_value_free(value);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  }

 private:
  Statement statement_;
};

// Digits after an optional sign, and nothing else: a number to SQLite whatever their count
// (an integer, or beyond 64 bits a real), so it need not be asked. Most values are such.
bool is_plain_integer(const std::string& text) {
  size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (at == text.size()) return false;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  return true;
}

// The integer rule: "null" is NULL, a number SQLite recognises is bound as its text (SQLite
// stores the number), anything else is refused.
bool integer_value(const std::string& text, NumberTest& numbers, SqlValue& out) {
  if (text == "null") {
    out = SqlValue::null();
    return true;
  }
  if (!is_plain_integer(text) && !numbers.is_number(text)) return false;
  out = SqlValue::text(text);
  return true;
}

// The 26 values of record's row, in the insert's order. False when an integer column refuses
// a value, whose key refused_key then names.
bool row_values(const NotificationRecord& record, NumberTest& numbers, SqlValues& values, std::string& refused_key) {
  values.clear();
  values.reserve(26);
  for (const Column& column : kColumns) {
    const std::string* value = find_value(record, column.key);
    SqlValue bound;
    switch (column.kind) {
      case Kind::nid:
        if (value == nullptr) value = find_value(record, "id");
        bound = SqlValue::text(value ? *value : "0");
        break;
      case Kind::text:
        bound = SqlValue::text(sql_escape(value ? *value : std::string()));
        break;
      case Kind::time32:
        bound = SqlValue::integer(value ? read_int32(*value) : 0);
        break;
      case Kind::integer:
        if (value == nullptr) {
          bound = SqlValue::integer(0);
        } else if (!integer_value(*value, numbers, bound)) {
          refused_key = column.key;
          return false;
        }
        break;
      case Kind::create_time:
        if (value == nullptr) {
          bound = SqlValue::integer(wall_clock_seconds());
        } else if (!integer_value(*value, numbers, bound)) {
          refused_key = column.key;
          return false;
        }
        break;
      case Kind::zvid:
        if (value == nullptr || value->empty()) {
          bound = SqlValue::integer(SdkContext::get_zvid());
        } else if (!integer_value(*value, numbers, bound)) {
          refused_key = column.key;
          return false;
        }
        break;
    }
    values.push_back(std::move(bound));
  }
  return true;
}

// The statements of inserting records one after another on one connection, prepared once.
// REQUIRES: used inside a ConnectionUse of db, on one thread.
class Inserter {
 public:
  explicit Inserter(sqlite3* db) : numbers_(db), insert_(prepare_statement(db, kInsert)) {}

  // insert_msg's result for record; already_stored tells a unique-index conflict (RET_OK) from
  // a row stored now.
  int32_t insert(const NotificationRecord& record, std::string& refused_key, bool& already_stored) {
    if (!numbers_.ready()) return RET_SQL_PREPARE_FAILED;
    SqlValues values;
    if (!row_values(record, numbers_, values, refused_key) || !insert_) return RET_SQL_PREPARE_FAILED;
    sqlite3_stmt* s = insert_.get();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (!bind_values(s, values)) return RET_SQL_PREPARE_FAILED;
    const int rc = step_statement(s);
    sqlite3_reset(s);
    // A row for the same (zvid, nid) is already stored: "already there", as for exec_sql.
    already_stored = rc == SQLITE_CONSTRAINT_UNIQUE;
    return step_succeeded(rc) || already_stored ? RET_OK : RET_ERROR;
  }

 private:
  NumberTest numbers_;
  Statement insert_;
};

// Whether a row with nid is stored for zvid, as has_msg answers it, with its statement
// prepared once. REQUIRES: as Inserter.
class StoredTest {
 public:
  explicit StoredTest(sqlite3* db)
      : count_(prepare_statement(db, "select count(*) from T_NOTIFICATION where (nid = ? and zvid = ?)")) {}

  bool stored(const std::string& nid, int64_t zvid) {
    if (nid.empty() || !count_) return false;
    sqlite3_stmt* s = count_.get();
    sqlite3_reset(s);
    if (!bind_values(s, {SqlValue::text(nid), SqlValue::integer(zvid)})) return false;
    const bool found = step_statement(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
    sqlite3_reset(s);
    return found;
  }

 private:
  Statement count_;
};

}  // namespace

int32_t insert_msg(const NotificationRecord& record, std::string& refused_key) {
  try {
    const ConnectionUse connection;
    Inserter inserter(connection.get());
    bool already_stored = false;
    return inserter.insert(record, refused_key, already_stored);
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

int32_t insert_msg(const NotificationRecord& record) {
  std::string refused_key;
  return insert_msg(record, refused_key);
}

int32_t insert_new_msgs(std::vector<BatchedMessage>& batch, const std::string& zvid) {
  try {
    const ConnectionUse connection(ConnectionUse::Sharing::sole);
    if (connection.get() == nullptr) return RET_SQL_PREPARE_FAILED;
    Transaction transaction(connection.get());
    if (!transaction.begun()) return RET_ERROR;
    StoredTest stored(connection.get());
    Inserter inserter(connection.get());
    const int64_t user = read_int64(zvid);
    for (BatchedMessage& message : batch) {
      // Inside the transaction, so the same id twice in one batch is stored once.
      message.already_stored = !zvid.empty() && stored.stored(value_or_empty(message.record, "nid"), user);
      if (message.already_stored) continue;
      message.tried = true;
      // The unique index still tells a message without id whose empty nid is stored.
      message.inserted = inserter.insert(message.record, message.refused_key, message.already_stored);
      // Once SQLite has rolled the transaction back, what the batch stored before is gone,
      // and a further insert would be stored on its own.
      if (message.inserted != RET_OK && !transaction.active()) return RET_ERROR;
    }
    return transaction.commit() ? RET_OK : RET_ERROR;
  } catch (const std::exception&) {
    return RET_ERROR;  // rolled back
  }
}

int32_t replace_msg(const std::string& nid, const std::string& zvid, const NotificationRecord& record) {
  try {
    const ConnectionUse connection(ConnectionUse::Sharing::sole);
    if (connection.get() == nullptr) return RET_SQL_PREPARE_FAILED;
    Transaction transaction(connection.get());
    if (!transaction.begun()) return RET_ERROR;
    // A failed deletion shows up as the unique index refusing the insert, which keeps the
    // stored copy.
    delete_msg(nid, zvid);
    const int32_t inserted = insert_msg(record);
    if (inserted != RET_OK) return inserted;  // rolled back: the deletion is undone
    return transaction.commit() ? RET_OK : RET_ERROR;
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

}  // namespace Tarvik
