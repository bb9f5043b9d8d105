// The in-process client the store and pull benchmarks drive: the library initialised over a
// fresh data folder, a device token set (no background task runs), and helpers that fill
// T_NOTIFICATION quickly in the stored form.
//
// Thread safety: the library's state is process-wide; use one session, from the benchmark
// run's main thread.
#ifndef TARVIK_BENCH_CLIENT_SESSION_H
#define TARVIK_BENCH_CLIENT_SESSION_H

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/store/record_json.h"
#include "tests/support/temp_dir.h"

namespace tarvik_bench {

class ClientSession {
 public:
  // The one session, initialised on first use. Throws std::runtime_error when initSDK fails.
  static ClientSession& get();
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // Empties T_NOTIFICATION. False on failure.
  bool clear();
  // Makes T_NOTIFICATION hold exactly count sample rows (skipped when it already does),
  // inserted in one transaction straight through SQLite. False on failure.
  bool fill(std::size_t count);
  // The rows currently stored, as this session knows them; call after anything else changed
  // the table.
  void forget_fill() { filled_ = static_cast<std::size_t>(-1); }

  const std::string& data_dir() const { return data_.path(); }

 private:
  ClientSession();
  tarvik_test::TempDir data_;
  std::size_t filled_ = static_cast<std::size_t>(-1);
};

// A record as the pull stores it, for message index (ids start at a fixed 19-digit base).
Tarvik::NotificationRecord sample_record(std::size_t index, int32_t zvid);

// The insert statement of the store with its 26 parameters, and the bound values of a record
// in its stored form, in that order (texts escaped, numbers as integers).
extern const char kInsertStatement[];
struct StoredValue {
  bool is_text;
  std::string text;
  int64_t integer;
};
std::vector<StoredValue> stored_values(const Tarvik::NotificationRecord& record);
// Binds values to statement (from parameter 1); false when a bind fails.
bool bind_stored(sqlite3_stmt* statement, const std::vector<StoredValue>& values);

}  // namespace tarvik_bench

#endif
