// Test helpers of the store tests: a temporary data folder with the store opened in it, the
// user's key folder pointed inside it, and a second, independent connection to the same file
// for looking at (and tampering with) what the store wrote.
#ifndef TARVIK_TESTS_STORE_STORE_TEST_SUPPORT_H
#define TARVIK_TESTS_STORE_STORE_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/store/database.h"
#include "tarvik/tarvik.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace Tarvik::testing {

namespace fs = std::filesystem;

// A folder that exists for the life of the object, as a path.
class TempDir {
 public:
  const fs::path& path() const { return path_; }

 private:
  tarvik_test::TempDir folder_;
  fs::path path_{fs::u8path(folder_.path())};
};

// A plain connection of the test's own, beside the store's.
class SideDb {
 public:
  explicit SideDb(const fs::path& file) {
    if (sqlite3_open_v2(file.u8string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "side open failed";
    }
  }
  ~SideDb() { sqlite3_close_v2(db_); }
  SideDb(const SideDb&) = delete;
  SideDb& operator=(const SideDb&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
    }
    sqlite3_free(error);
  }
  // The first column of the first row as text; "NULL" for SQL NULL, "<none>" without a row.
  std::string text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return "<error>";
    }
    std::string result = "<none>";
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* value = sqlite3_column_text(statement, 0);
      result = value ? reinterpret_cast<const char*>(value) : "NULL";
    }
    sqlite3_finalize(statement);
    return result;
  }
  int64_t number(const std::string& sql) { return std::stoll(text(sql)); }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// sdk_ctx's token row fields, set and read under config_mutex.
struct TokenFields {
  int32_t zvid = 0;
  std::string client_sign, token, machine_no;
  bool operator==(const TokenFields& o) const {
    return zvid == o.zvid && client_sign == o.client_sign && token == o.token && machine_no == o.machine_no;
  }
};
inline void set_token_fields(const TokenFields& f) {
  std::lock_guard<std::mutex> lock(config_mutex);
  sdk_ctx.zvid = f.zvid;
  sdk_ctx.client_sign = f.client_sign;
  sdk_ctx.token = f.token;
  sdk_ctx.machine_no = f.machine_no;
}
inline TokenFields token_fields() {
  std::lock_guard<std::mutex> lock(config_mutex);
  return {sdk_ctx.zvid, sdk_ctx.client_sign, sdk_ctx.token, sdk_ctx.machine_no};
}
inline std::ostream& operator<<(std::ostream& os, const TokenFields& f) {
  return os << "{" << f.zvid << ", " << f.client_sign << ", " << f.token << ", " << f.machine_no << "}";
}

// The library's log lines while the object lives, each as its level tag and message
// ("[error] need init!"). The logger's delegate is process-wide: one capture at a time.
class LogCapture {
 public:
  LogCapture() {
    clear();
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = record;
  }
  ~LogCapture() {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().lines;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lines.clear();
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  static State& state() {
    static State s;
    return s;
  }
  // "[error] (42) text" is kept as "[error] text".
  static void record(const char* line) {
    std::string text = line;
    const size_t open = text.find(" (");
    const size_t close = text.find(") ", open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) text.erase(open + 1, close + 2 - (open + 1));
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lines.push_back(text);
  }
};

// The store opened in a fresh folder, with the user's key kept inside it too.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik_test::set_environment("XDG_DATA_HOME", (dir_.path() / "keys").string());
    ASSERT_EQ(open_db(dir_.path().string()), RET_OK);
  }
  void TearDown() override { close_db(); }

  fs::path db_file() const { return dir_.path() / "tarvik.db"; }

  TempDir dir_;
};

// Every byte of file; empty when it cannot be read.
inline std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the store in dir (the user's key folder inside it) holding one message row, "kept",
// and closes it again; the path of its file.
inline fs::path closed_store_with_one_row(const fs::path& dir) {
  tarvik_test::set_environment("XDG_DATA_HOME", (dir / "keys").string());
  EXPECT_EQ(open_db(dir.string()), RET_OK);
  EXPECT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values ('kept')"), RET_OK);
  close_db();
  return dir / "tarvik.db";
}

}  // namespace Tarvik::testing

#endif
