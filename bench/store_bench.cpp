// The store: insert_msg of many messages, and the host's window query and unread count over
// a filled table, each against the same statement run straight through SQLite.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/client_session.h"
#include "bench/suites.h"
#include "client/store/database.h"
#include "client/store/insert.h"
#include "tarvik/tarvik.h"

namespace tarvik_bench {

namespace {

// Times the store's calls beside raw SQLite statements on the library's own connection, so that
// both sides meet the same table. The bodies share one ClientSession: the insert ones empty the
// table before each iteration with the clock stopped, and the query ones first ask filled() for a
// table of the wanted size. Results are checked inside the loop, and a wrong one marks the
// benchmark as failed, which leaves its summary line without a figure.
constexpr char kColumnList[] =
    "id, nid, msg_class, create_time, expire_time, received_time, title, remark, icon_url, h5_url, jump, "
    "box, pop_type, show_frequency, frequency, sticky, sticky_expire, msg_type, ad_position_id, ext, devid, "
    "zvid, is_read, reserved_text, reserved_int, ad_position_str, pid";

// Owns one statement on the connection in Tarvik::db_handle, which must be open by then and
// outlive this object. A failed prepare shows only as a null statement, so callers test for that
// before they bind.
struct Prepared {
  sqlite3_stmt* statement = nullptr;
  explicit Prepared(const std::string& sql) {
    if (sqlite3_prepare_v2(Tarvik::db_handle.load(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      statement = nullptr;
    }
  }
  ~Prepared() { sqlite3_finalize(statement); }
  // A copy would hold the same pointer, and the statement would be finalized twice.
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
};

// Steps through every row, reading each column as text, as a caller listing rows must.
// The number of rows, or -1 on failure.
int64_t read_all_rows(sqlite3_stmt* statement) {
  int64_t rows = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const int columns = sqlite3_column_count(statement);
    // Asking for text makes SQLite convert the integer columns as well, and DoNotOptimize keeps
    // the unused results from being dropped as dead work.
    for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
    ++rows;
  }
  // An error part way gives -1 rather than the rows read so far, so it can't equal a count the
  // callers expect.
  return rc == SQLITE_DONE ? rows : -1;
}

std::vector<Tarvik::NotificationRecord> records(std::size_t count) {
  std::vector<Tarvik::NotificationRecord> list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) list.push_back(sample_record(i, 0));
  return list;
}

void insert_library(benchmark::State& state, std::size_t count) {
  ClientSession& session = ClientSession::get();
  const std::vector<Tarvik::NotificationRecord> list = records(count);
  for (auto _ : state) {
    // Emptying the table is left out of the figure; without it, the second iteration would meet
    // the rows of the first.
    state.PauseTiming();
    if (!session.clear()) state.SkipWithError("clear failed");
    state.ResumeTiming();
    for (const Tarvik::NotificationRecord& record : list) {
      if (Tarvik::insert_msg(record) != RET_OK) {
        state.SkipWithError("insert_msg failed");
        break;
      }
    }
  }
  // The table now holds this benchmark's rows, so a fill the session remembers no longer describes
  // it and must not be reused by later queries.
  session.forget_fill();
  // Counts messages, not iterations: 3 iterations of 10000 records report 30000 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// The floor: the store's insert statement prepared once, the stored values ready, one
// statement per row in autocommit as the library runs it.
void insert_sqlite(benchmark::State& state, std::size_t count) {
  ClientSession& session = ClientSession::get();
  std::vector<std::vector<StoredValue>> values;
  // Turning records into column values happens here, outside the clock, which leaves the loop with
  // bind, step and reset.
  for (const Tarvik::NotificationRecord& record : records(count)) values.push_back(stored_values(record));
  Prepared insert(kInsertStatement);
  if (insert.statement == nullptr) {
    state.SkipWithError("prepare failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!session.clear()) state.SkipWithError("clear failed");
    state.ResumeTiming();
    for (const std::vector<StoredValue>& row : values) {
      if (!bind_stored(insert.statement, row) || sqlite3_step(insert.statement) != SQLITE_DONE) {
        state.SkipWithError("insert failed");
        break;
      }
      // SQLite refuses new bindings on a statement that was stepped and not reset, so binding the
      // next row depends on this call.
      sqlite3_reset(insert.statement);
    }
  }
  session.forget_fill();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// The store filled with stored messages; otherwise the benchmark is skipped.
bool filled(benchmark::State& state, std::size_t stored) {
  if (ClientSession::get().fill(stored)) return true;
  state.SkipWithError("fill failed");
  return false;
}

void query_window_library(benchmark::State& state, std::size_t stored) {
  if (!filled(state, stored)) return;
  std::vector<char> buffer(4 * 1024 * 1024);
  for (auto _ : state) {
    const int32_t length = queryNotifications("{\"limit\":100}", buffer.data(), static_cast<int32_t>(buffer.size()));
    // Two characters hold no more than an empty JSON array, and a length that reaches the buffer
    // size is taken as an answer that did not fit.
    if (length <= 2 || length >= static_cast<int32_t>(buffer.size())) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(buffer.data());
  }
}

// The statement queryNotifications runs for that condition, with the rows read as text.
void query_window_sqlite(benchmark::State& state, std::size_t stored) {
  if (!filled(state, stored)) return;
  // The limit clause takes the offset first and the row count second, so parameters 3 and 4 ask
  // for 100 rows from the start, as the library's condition does.
  Prepared query(std::string("select ") + kColumnList +
                 " from T_NOTIFICATION where ((zvid = 0 or zvid = ?) and (pid = 0 or pid = ? or pid is null))"
                 " order by create_time desc limit ?, ?");
  if (query.statement == nullptr) {
    state.SkipWithError("prepare failed");
    return;
  }
  for (auto _ : state) {
    sqlite3_reset(query.statement);
    sqlite3_bind_int64(query.statement, 1, 0);
    sqlite3_bind_int64(query.statement, 2, 3);
    sqlite3_bind_int64(query.statement, 3, 0);
    sqlite3_bind_int64(query.statement, 4, 100);
    if (read_all_rows(query.statement) != 100) state.SkipWithError("query failed");
  }
}

// A quarter of the rows, rounded down, is taken as not unread: 10000 stored gives 10000 - 2500 =
// 7500. This has to agree with what ClientSession::fill stores, or the unread benchmarks fail.
int64_t expected_unread(std::size_t stored) { return static_cast<int64_t>(stored - stored / 4); }

void unread_library(benchmark::State& state, std::size_t stored) {
  if (!filled(state, stored)) return;
  for (auto _ : state) {
    if (queryNotificationUnreadCount() != expected_unread(stored)) state.SkipWithError("wrong count");
  }
}

// The statement the unread count runs, every unread row read as text.
void unread_sqlite(benchmark::State& state, std::size_t stored) {
  if (!filled(state, stored)) return;
  Prepared query(std::string("select ") + kColumnList +
                 " from T_NOTIFICATION where (is_read = 0 and (zvid = 0 or zvid = ?))");
  if (query.statement == nullptr) {
    state.SkipWithError("prepare failed");
    return;
  }
  for (auto _ : state) {
    sqlite3_reset(query.statement);
    sqlite3_bind_int64(query.statement, 1, 0);
    // This compares rows, while the count(distinct nid) benchmark compares ids; both reach the
    // same number only if no two unread rows share a nid. With 100000 stored, 75000 rows of 27
    // columns are read.
    if (read_all_rows(query.statement) != expected_unread(stored)) state.SkipWithError("wrong count");
  }
}

// What the answer needs at the least: SQLite counting the distinct ids itself.
void unread_sqlite_count(benchmark::State& state, std::size_t stored) {
  if (!filled(state, stored)) return;
  Prepared query("select count(distinct nid) from T_NOTIFICATION where is_read = 0 and (zvid = 0 or zvid = ?)");
  if (query.statement == nullptr) {
    state.SkipWithError("prepare failed");
    return;
  }
  for (auto _ : state) {
    sqlite3_reset(query.statement);
    sqlite3_bind_int64(query.statement, 1, 0);
    // The aggregate yields one row, and the || reads its value only after the step has delivered
    // it.
    if (sqlite3_step(query.statement) != SQLITE_ROW ||
        sqlite3_column_int64(query.statement, 0) != expected_unread(stored)) {
      state.SkipWithError("wrong count");
    }
  }
}

}  // namespace

// A full or a smoke run adds 12 benchmarks and 7 table lines. The names registered and those in
// the Comparison must match to the letter, because the summary looks times up by name; the shared
// prefixes see to that.
void register_store_benchmarks(const Settings& settings, std::vector<Comparison>& table) {
  const std::size_t insert_count = settings.smoke ? 50 : 10000;
  const std::string insert_base = "store/insert_msg/" + std::to_string(insert_count) + "/";
  configure(benchmark::RegisterBenchmark((insert_base + "library").c_str(), insert_library, insert_count), settings);
  configure(benchmark::RegisterBenchmark((insert_base + "sqlite").c_str(), insert_sqlite, insert_count), settings);
  table.push_back({"store insert_msg x" + std::to_string(insert_count) + " vs SQLite floor", insert_base + "library",
                   1, insert_base + "sqlite", 1, 0});

  // The window benchmarks expect exactly 100 rows, so a size below 100 would make them fail.
  const std::vector<std::size_t> sizes = settings.smoke ? std::vector<std::size_t>{200, 400}
                                                        : std::vector<std::size_t>{10000, 100000};
  for (const std::size_t stored : sizes) {
    const std::string n = std::to_string(stored);
    const std::string window = "store/query_window100/" + n + "/";
    configure(benchmark::RegisterBenchmark((window + "library").c_str(), query_window_library, stored), settings);
    configure(benchmark::RegisterBenchmark((window + "sqlite").c_str(), query_window_sqlite, stored), settings);
    table.push_back({"store queryNotifications 100 of " + n + " vs SQLite", window + "library", 1,
                     window + "sqlite", 1, 0});
    const std::string unread = "store/unread_count/" + n + "/";
    configure(benchmark::RegisterBenchmark((unread + "library").c_str(), unread_library, stored), settings);
    configure(benchmark::RegisterBenchmark((unread + "sqlite").c_str(), unread_sqlite, stored), settings);
    configure(benchmark::RegisterBenchmark((unread + "sqlite_count").c_str(), unread_sqlite_count, stored), settings);
    table.push_back({"store unread count of " + n + " vs same SQL", unread + "library", 1, unread + "sqlite", 1, 0});
    table.push_back({"store unread count of " + n + " vs count(distinct)", unread + "library", 1,
                     unread + "sqlite_count", 1, 0});
  }
}

}  // namespace tarvik_bench
