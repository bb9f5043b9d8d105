// Texts made of escaped characters through the store: insert_msg and queryNotifications of a
// message whose title is one long run of "_" or of "/", against the same work done with the
// escaping of earlier releases, which replaced occurrence by occurrence in place.
#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/client_session.h"
#include "bench/suites.h"
#include "client/store/database.h"
#include "client/store/insert.h"
#include "tarvik/tarvik.h"
#include "tests/support/earlier_escaping.h"

namespace tarvik_bench {

namespace {

namespace earlier = tarvik_test::earlier_escaping;

// The free-text columns: their parameter in the store's insert statement (from 0) and their
// key, in the order of the query's select list below.
constexpr struct {
  int parameter;
  const char* key;
} kTextColumns[] = {{1, "msg_class"}, {5, "title"},   {6, "remark"},       {7, "icon_url"},
                    {8, "h5_url"},    {9, "jump"},    {16, "msg_type"},    {18, "ext"},
                    {19, "devid"},    {22, "reserved_text"}, {24, "ad_position_str"}};
constexpr char kTextSelect[] =
    "select msg_class, title, remark, icon_url, h5_url, jump, msg_type, ext, devid, reserved_text, "
    "ad_position_str from T_NOTIFICATION where ((zvid = 0 or zvid = ?) and (pid = 0 or pid = ? or pid is null)) "
    "order by create_time desc limit ?, ?";

Tarvik::NotificationRecord record_with_title(std::size_t length, char c) {
  Tarvik::NotificationRecord record = sample_record(0, 0);
  record["title"] = std::string(length, c);
  return record;
}

void insert_library(benchmark::State& state, std::size_t length, char c) {
  ClientSession& session = ClientSession::get();
  const Tarvik::NotificationRecord record = record_with_title(length, c);
  for (auto _ : state) {
    state.PauseTiming();
    if (!session.clear()) state.SkipWithError("clear failed");
    state.ResumeTiming();
    if (Tarvik::insert_msg(record) != RET_OK) state.SkipWithError("insert_msg failed");
  }
  session.forget_fill();
}

// The yardstick of an insert: the free texts escaped the earlier way, then the store's insert
// statement run straight through SQLite (less work than the library did around it).
void insert_earlier(benchmark::State& state, std::size_t length, char c) {
  ClientSession& session = ClientSession::get();
  const Tarvik::NotificationRecord record = record_with_title(length, c);
  const std::vector<StoredValue> template_values = stored_values(record);
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(Tarvik::db_handle.load(), kInsertStatement, -1, &insert, nullptr) != SQLITE_OK) {
    state.SkipWithError("prepare failed");
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!session.clear()) state.SkipWithError("clear failed");
    std::vector<StoredValue> values = template_values;
    state.ResumeTiming();
    for (const auto& column : kTextColumns) {
      values[column.parameter].text = earlier::sql_escape(Tarvik::value_or_empty(record, column.key));
    }
    if (!bind_stored(insert, values) || sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  session.forget_fill();
}

// The store holding that one message; otherwise the benchmark is skipped.
bool holding(benchmark::State& state, std::size_t length, char c) {
  ClientSession& session = ClientSession::get();
  const bool stored = session.clear() && Tarvik::insert_msg(record_with_title(length, c)) == RET_OK;
  session.forget_fill();
  if (!stored) state.SkipWithError("storing the message failed");
  return stored;
}

void query_library(benchmark::State& state, std::size_t length, char c) {
  if (!holding(state, length, c)) return;
  // Room for the title and the rest of the message as JSON, each "/" perhaps as "\/".
  std::vector<char> buffer(2 * length + 64 * 1024);
  for (auto _ : state) {
    const int32_t written = queryNotifications("{\"limit\":1}", buffer.data(), static_cast<int32_t>(buffer.size()));
    if (written < static_cast<int32_t>(length)) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(buffer.data());
  }
}

// The yardstick of a query: the row's texts read straight through SQLite and unescaped the
// earlier way (less work than the library did around it: no record, no JSON).
void query_earlier(benchmark::State& state, std::size_t length, char c) {
  if (!holding(state, length, c)) return;
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(Tarvik::db_handle.load(), kTextSelect, -1, &query, nullptr) != SQLITE_OK) {
    state.SkipWithError("prepare failed");
  }
  for (auto _ : state) {
    sqlite3_reset(query);
    sqlite3_bind_int64(query, 1, 0);
    sqlite3_bind_int64(query, 2, 3);
    sqlite3_bind_int64(query, 3, 0);
    sqlite3_bind_int64(query, 4, 1);
    if (sqlite3_step(query) != SQLITE_ROW) {
      state.SkipWithError("query failed");
      break;
    }
    std::size_t read = 0;
    for (int col = 0; col < sqlite3_column_count(query); ++col) {
      const unsigned char* text = sqlite3_column_text(query, col);
      const std::string value = earlier::sql_unescape(text ? reinterpret_cast<const char*>(text) : "");
      read += value.size();
    }
    if (read < length) state.SkipWithError("wrong text");
  }
  sqlite3_finalize(query);
}

}  // namespace

void register_escaped_text_benchmarks(const Settings& settings, std::vector<Comparison>& table) {
  // The yardstick's time grows with the square of the length: a full run spends about a
  // minute and a half on it. Linear work stays far below it.
  const std::size_t length = settings.smoke ? 16 * 1024 : 1024 * 1024;
  const std::string size = settings.smoke ? "16KB" : "1MB";
  constexpr double kGoal = 0.05;
  const struct {
    char c;
    const char* name;
  } runs[] = {{'_', "underscores"}, {'/', "slashes"}};
  for (const auto& run : runs) {
    const std::string base = "store/escaped_title_" + size + "_" + run.name + "/";
    const std::string what = std::string("title of ") + size + " '" + run.c + "'";
    configure(benchmark::RegisterBenchmark((base + "insert/library").c_str(), insert_library, length, run.c), settings);
    configure(benchmark::RegisterBenchmark((base + "insert/earlier").c_str(), insert_earlier, length, run.c), settings);
    configure(benchmark::RegisterBenchmark((base + "query/library").c_str(), query_library, length, run.c), settings);
    configure(benchmark::RegisterBenchmark((base + "query/earlier").c_str(), query_earlier, length, run.c), settings);
    table.push_back({"store insert_msg, " + what + " vs earlier escaping", base + "insert/library", 1,
                     base + "insert/earlier", 1, kGoal});
    table.push_back({"store queryNotifications, " + what + " vs earlier", base + "query/library", 1,
                     base + "query/earlier", 1, kGoal});
  }
}

}  // namespace tarvik_bench
