// Helpers of the end-to-end tests that need exact rows in the store: rows written straight
// into the database file through a connection of the test's own (texts in their stored
// form), and binding a user with a wait for the background task's first pull pass, so that
// the task does not write while a test arranges or reads rows.
#ifndef TARVIK_TESTS_E2E_STORE_ACCESS_H
#define TARVIK_TESTS_E2E_STORE_ACCESS_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/support/test_db.h"

namespace tarvik_test {

// One T_NOTIFICATION row; msg_type, title and ad_position_str in their stored form.
struct StoreRow {
  std::string nid;
  int64_t zvid = 0;
  int64_t create_time = 1000;
  int64_t is_read = 0;
  std::optional<int64_t> pid = 3;
  std::string msg_type = "1";
  int64_t sticky = 0;
  int64_t pop_type = 0;
  int64_t ad_position_id = 0;
  std::optional<std::string> ad_position_str;
  std::string title = "t";
};

// A row of the device (user id 0) with the given nid and the defaults above.
inline StoreRow device_row(const std::string& nid) {
  StoreRow row;
  row.nid = nid;
  return row;
}

// Runs sql (no values) on the database file; fails the test when it does not run.
inline void exec_on_store(const std::string& db_file, const std::string& sql) {
  TestDb db(db_file, TestDb::Mode::kReadWrite, 5000);
  ASSERT_TRUE(db.is_open()) << db_file << ": " << db.error();
  std::string error;
  EXPECT_EQ(db.exec(sql, &error), SQLITE_OK) << sql << ": " << error;
}

inline void put_rows(const std::string& db_file, const std::vector<StoreRow>& rows) {
  TestDb db(db_file, TestDb::Mode::kReadWrite, 5000);
  ASSERT_TRUE(db.is_open()) << db_file << ": " << db.error();
  const TestStatement insert = db.prepare(
      "insert into T_NOTIFICATION (nid, zvid, create_time, is_read, pid, msg_type, sticky, pop_type, "
      "ad_position_id, ad_position_str, title) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ASSERT_TRUE(insert) << db.error();
  sqlite3_stmt* statement = insert.get();
  for (const StoreRow& row : rows) {
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, row.nid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, row.zvid);
    sqlite3_bind_int64(statement, 3, row.create_time);
    sqlite3_bind_int64(statement, 4, row.is_read);
    if (row.pid) {
      sqlite3_bind_int64(statement, 5, *row.pid);
    } else {
      sqlite3_bind_null(statement, 5);
    }
    sqlite3_bind_text(statement, 6, row.msg_type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 7, row.sticky);
    sqlite3_bind_int64(statement, 8, row.pop_type);
    sqlite3_bind_int64(statement, 9, row.ad_position_id);
    if (row.ad_position_str) {
      sqlite3_bind_text(statement, 10, row.ad_position_str->c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(statement, 10);
    }
    sqlite3_bind_text(statement, 11, row.title.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << row.nid << ": " << db.error();
  }
}

// Binds zvid (not 0) and waits until the background task's pulls for the device and for that
// user have ended, their revocations and empty texts included; true when they did within the
// limit.
inline bool bind_and_settle(HostLibrary& lib, int32_t zvid, const char* token = "tok") {
  const RecordMark mark = mark_records();
  if (lib.bindToken(zvid, token) != RET_OK) return false;
  return wait_for_pulls_ended(mark, 2);
}

}  // namespace tarvik_test

#endif
