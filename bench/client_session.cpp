// The benchmarks' in-process client (see client_session.h).
#include "bench/client_session.h"

#include <mutex>
#include <stdexcept>

#include "bench/sample_json.h"
#include "client/core/sdk_context.h"
#include "client/store/database.h"
#include "client/store/escape.h"
#include "tarvik/tarvik.h"

namespace tarvik_bench {

namespace {

// The 26 columns of the insert, whether each holds free text (stored form) or an integer.
constexpr struct {
  // Column name and record key in one. The rows must stand in the order of kInsertStatement's
  // columns, because stored_values turns them into a list that is bound by position alone; a swap
  // here would put values into the wrong columns without an error.
  const char* key;
  // False sends the value through std::stoll; nid is the exception, marked false but picked out by
  // name and bound as text.
  bool text;
} kColumns[] = {
    {"nid", false},           {"msg_class", true},     {"create_time", false},    {"expire_time", false},
    {"received_time", false}, {"title", true},         {"remark", true},          {"icon_url", true},
    {"h5_url", true},         {"jump", true},          {"box", false},            {"pop_type", false},
    {"show_frequency", false}, {"frequency", false},   {"sticky", false},         {"sticky_expire", false},
    {"msg_type", true},       {"ad_position_id", false}, {"ext", true},           {"devid", true},
    {"zvid", false},          {"is_read", false},      {"reserved_text", true},   {"reserved_int", false},
    {"ad_position_str", true}, {"pid", false},
};

// Finalizes on every way out of fill. sqlite3_finalize does nothing on null, so a failed prepare
// needs no special case.
struct ScopedStatement {
  sqlite3_stmt* statement = nullptr;
  ~ScopedStatement() { sqlite3_finalize(statement); }
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

// The 26 question marks pair one to one with the names before them; a new column needs a name, a
// mark and a row in kColumns at the same place.
const char kInsertStatement[] =
    "insert into T_NOTIFICATION (nid, msg_class, create_time, expire_time, received_time, title, "
    "remark, icon_url, h5_url, jump, box, pop_type, show_frequency, frequency, sticky, "
    "sticky_expire, msg_type, ad_position_id, ext, devid, zvid, is_read, reserved_text, "
    "reserved_int, ad_position_str, pid) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Sets 24 of the 26 columns; reserved_text and reserved_int stay out and become an empty text and
// 0 in stored_values.
Tarvik::NotificationRecord sample_record(std::size_t index, int32_t zvid) {
  // The id is the base plus index, so index 5 gives 7200000000000000005. The pull's messages count
  // from another base and do not collide with these.
  const tarvik_test::MessageElement m = sample_message(7200000000000000000ULL, index);
  Tarvik::NotificationRecord r;
  r["nid"] = m.id;
  r["ad_position_id"] = m.ad_position_id;
  r["frequency"] = std::to_string(m.frequency);
  r["msg_class"] = std::to_string(m.msg_class);
  r["show_frequency"] = std::to_string(m.show_frequency);
  r["msg_type"] = std::to_string(m.msg_type);
  r["create_time"] = std::to_string(m.create_time);
  r["title"] = m.title;
  r["remark"] = m.remark;
  r["h5_url"] = m.h5_url;
  r["box"] = std::to_string(m.box);
  r["pop_type"] = std::to_string(m.pop_type);
  r["sticky"] = std::to_string(m.sticky);
  r["ext"] = m.ext_json;
  r["jump"] = m.jump;
  r["icon_url"] = m.icon_url;
  r["ad_position_str"] = m.ad_position_str;
  // The message holds both expiries as spans; the record holds points in time, hence the added
  // create_time.
  r["sticky_expire"] = std::to_string(m.create_time + m.sticky_expire);
  r["expire_time"] = std::to_string(m.create_time + m.expire_time);
  r["received_time"] = "1700000100";
  r["devid"] = "bench-device";
  r["zvid"] = std::to_string(zvid);
  r["is_read"] = index % 4 == 3 ? "1" : "0";  // three in four unread
  r["pid"] = "3";
  return r;
}

// Builds one value per row of kColumns, in that order. A key absent from the record counts as
// empty.
std::vector<StoredValue> stored_values(const Tarvik::NotificationRecord& record) {
  std::vector<StoredValue> values;
  values.reserve(26);
  for (const auto& column : kColumns) {
    const std::string& value = Tarvik::value_or_empty(record, column.key);
    if (column.text) {
      values.push_back({true, Tarvik::sql_escape(value), 0});
    } else if (std::string(column.key) == "nid") {
      values.push_back({true, value, 0});  // the id is kept as it came
    } else {
      // An empty text must be caught first, since std::stoll throws on it, as it does on other
      // text without a leading number or out of range.
      values.push_back({false, "", value.empty() ? 0 : std::stoll(value)});
    }
  }
  return values;
}

// SQLITE_STATIC makes SQLite keep pointers into values instead of copies, so values must stay
// alive and unchanged until the statement has been stepped.
bool bind_stored(sqlite3_stmt* statement, const std::vector<StoredValue>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int param = static_cast<int>(i) + 1;
    const StoredValue& v = values[i];
    const int rc = v.is_text ? sqlite3_bind_text(statement, param, v.text.data(), static_cast<int>(v.text.size()),
                                                 SQLITE_STATIC)
                             : sqlite3_bind_int64(statement, param, v.integer);
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

ClientSession& ClientSession::get() {
  static ClientSession session;
  return session;
}

ClientSession::ClientSession() {
  if (initSDK("brand", 3, "bench-device", "en", "1.0", data_.path().c_str(), nullptr, nullptr, 9, nullptr) !=
      RET_OK) {
    throw std::runtime_error("initSDK failed in " + data_.path());
  }
}

// The body runs before data_ is destroyed, so the library is released while its folder object
// still exists.
ClientSession::~ClientSession() { releaseSDK(); }

bool ClientSession::clear() {
  // Marked unknown before the delete, so that after a failure the next fill does not skip its work
  // on a stale count.
  filled_ = static_cast<std::size_t>(-1);
  if (!exec(Tarvik::db_handle.load(), "delete from T_NOTIFICATION")) return false;
  filled_ = 0;
  return true;
}

bool ClientSession::fill(std::size_t count) {
  if (filled_ == count) return true;
  if (!clear()) return false;
  sqlite3* db = Tarvik::db_handle.load();
  // One transaction for all rows spares a commit per insert.
  if (!exec(db, "begin")) return false;
  ScopedStatement insert;
  bool ok = sqlite3_prepare_v2(db, kInsertStatement, -1, &insert.statement, nullptr) == SQLITE_OK;
  for (std::size_t i = 0; ok && i < count; ++i) {
    const std::vector<StoredValue> values = stored_values(sample_record(i, 0));
    ok = bind_stored(insert.statement, values) && sqlite3_step(insert.statement) == SQLITE_DONE;
    // Needed after every step: SQLite refuses new bindings on a statement that was stepped and not
    // reset.
    sqlite3_reset(insert.statement);
  }
  if (!exec(db, ok ? "commit" : "rollback")) return false;
  // After a rollback the count is set to unknown, which makes the next fill start over with clear.
  filled_ = ok ? count : static_cast<std::size_t>(-1);
  return ok;
}

}  // namespace tarvik_bench
