// Storing one message record as a new row. Every value is bound; a key the record lacks
// gets its column's default. Which texts an integer column accepts is decided by SQLite
// itself, so that a value is refused here exactly when SQLite would keep it as text.
#include "client/store/insert.h"

#include <sqlite3.h>

#include <exception>
#include <new>
#include <string>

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
    if (value == nullptr) throw std::bad_alloc();
    const int type = sqlite3_value_numeric_type(value);
    sqlite3_value_free(value);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  }

 private:
  Statement statement_;
};

// The integer rule: "null" is NULL, a number SQLite recognises is bound as its text (SQLite
// stores the number), anything else is refused.
bool integer_value(const std::string& text, NumberTest& numbers, SqlValue& out) {
  if (text == "null") {
    out = SqlValue::null();
    return true;
  }
  if (!numbers.is_number(text)) return false;
  out = SqlValue::text(text);
  return true;
}

int32_t insert_unguarded(const NotificationRecord& record, std::string& refused_key) {
  const ConnectionUse connection;
  NumberTest numbers(connection.get());
  if (!numbers.ready()) return RET_SQL_PREPARE_FAILED;
  SqlValues values;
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
          return RET_SQL_PREPARE_FAILED;
        }
        break;
      case Kind::create_time:
        if (value == nullptr) {
          bound = SqlValue::integer(wall_clock_seconds());
        } else if (!integer_value(*value, numbers, bound)) {
          refused_key = column.key;
          return RET_SQL_PREPARE_FAILED;
        }
        break;
      case Kind::zvid:
        if (value == nullptr || value->empty()) {
          bound = SqlValue::integer(SdkContext::get_zvid());
        } else if (!integer_value(*value, numbers, bound)) {
          refused_key = column.key;
          return RET_SQL_PREPARE_FAILED;
        }
        break;
    }
    values.push_back(std::move(bound));
  }
  return exec_sql_on(connection.get(), kInsert, values);
}

}  // namespace

int32_t insert_msg(const NotificationRecord& record, std::string& refused_key) {
  try {
    return insert_unguarded(record, refused_key);
  } catch (const std::exception&) {
    return RET_ERROR;
  }
}

int32_t insert_msg(const NotificationRecord& record) {
  std::string refused_key;
  return insert_msg(record, refused_key);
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
