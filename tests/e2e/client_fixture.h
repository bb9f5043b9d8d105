// The end-to-end fixture: a primary and a fallback test notification server, the harness
// variant of the library pointed at them and loaded as a host loads it, a fresh data folder
// and a per-test key folder for the token protection, and the host's recorders as callbacks.
#ifndef TARVIK_TESTS_E2E_CLIENT_FIXTURE_H
#define TARVIK_TESTS_E2E_CLIENT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/support/bounded_call.h"
#include "tests/support/harness_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_db.h"
#include "tests/support/test_server.h"
#include "tests/support/environment.h"

namespace tarvik_test {

// Starts a server on construction, so that its URL is known before the library loads.
struct RunningServer {
  TestServer server;
  RunningServer() { server.start(); }
  TestServer* operator->() { return &server; }
};

// A sample message element with the given id.
inline MessageElement message_with_id(std::string id) {
  MessageElement element;
  element.id = std::move(id);
  return element;
}

// One row of T_NOTIFICATION as text, read straight from the database file.
using StoredRow = TextRow;

// What every end-to-end test stands on: the two servers, the environment that points the
// harness library at them (set before any test loads it), a per-test key folder for the token
// protection, a fresh data folder, and reads of the database file through a connection of the
// test's own.
class ClientEnvironment : public ::testing::Test {
 protected:
  ClientEnvironment()
      : environment_(primary->base_url(), fallback->base_url(), test_ca_file()),
        key_folder_setting_(keys_.path()) {}

  // Rows of T_NOTIFICATION, in row order, every column as text ("" for NULL).
  std::vector<StoredRow> stored_rows(const std::string& where = "1") const {
    return rows_of("select * from T_NOTIFICATION where " + where + " order by id");
  }

  // The token row as stored (texts in their stored form).
  StoredRow token_row() const {
    const std::vector<StoredRow> rows = rows_of("select zvid, devid, token, machine_no from T_TOKEN");
    return rows.empty() ? StoredRow{} : rows.front();
  }

  // The answer to a pull that brings no message.
  static ScriptedResponse no_messages_answer() {
    return ScriptedResponse::json(200, R"({"code":0,"data":{"machine_no":"machine-1","list":[]}})");
  }

  // Every pull on the primary brings no message and takes this long on the server, so that a
  // test can act while one runs.
  void make_pulls_slow(std::chrono::milliseconds delay) {
    primary->script_always("/v2/qrn/messages", no_messages_answer().after(delay));
  }

  size_t pulls_received(TestServer& server) const { return server.requests_to("/v2/qrn/messages").size(); }

  // Waits until the server received at least count pull requests.
  static bool wait_for_pulls(TestServer& server, size_t count,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (server.requests_to("/v2/qrn/messages").size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  RunningServer primary;
  RunningServer fallback;

 private:
  ScopedHarnessEnvironment environment_;
  TempDir keys_;
  struct KeyFolderSetting {
    explicit KeyFolderSetting(const std::string& folder) { tarvik_test::set_environment("XDG_DATA_HOME", folder); }
  } key_folder_setting_;

 protected:
  TempDir data;

 private:
  // The rows of sql on the database file; none when it cannot be read.
  std::vector<StoredRow> rows_of(const std::string& sql) const {
    return TestDb(data.file("tarvik.db"), TestDb::Mode::kReadOnly).rows(sql).value_or(std::vector<StoredRow>{});
  }
};

// Waits for a call running in the background that may wait for a task nobody stops (a
// release, a start). One that still waits after the limit is unstuck by stopping the task
// again and again, so that the test fails instead of hanging; one that does not return even
// so within unstick_limit ends the process, saying so. True when it returned within the limit.
inline bool returns_unaided(HostLibrary& lib, CallInBackground<int32_t>& call,
                            std::chrono::milliseconds limit = std::chrono::seconds(10),
                            std::chrono::milliseconds unstick_limit = std::chrono::seconds(10)) {
  if (call.returned_within(limit)) return true;
  const auto end = std::chrono::steady_clock::now() + unstick_limit;
  while (!call.returned_within(std::chrono::milliseconds(10))) {
    if (std::chrono::steady_clock::now() > end) {
      end_as_deadlocked(call.what() + " (with the task stopped again and again after " +
                            std::to_string(limit.count()) + " ms)",
                        limit + unstick_limit);
    }
    call_that_must_return("stopTimeTask while a call waits for the task", [&lib] { lib.stopTimeTask(); });
  }
  return false;
}

// The same for a releaseSDK running in the background.
inline bool release_returns(HostLibrary& lib, CallInBackground<int32_t>& release,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return returns_unaided(lib, release, limit);
}

// The harness library loaded for the whole test, with the recording delegates set.
class ClientTest : public ClientEnvironment {
 protected:
  void SetUp() override {
    lib.setLoggerDelegate(record_log_line);
    lib.setVireonDelegate(record_event);
  }
  void TearDown() override { lib.releaseSDK(); }

  int32_t init(const char* client_sign = "device-1") {
    return lib.initSDK("brand", 3, client_sign, "en", "1.2", data.path().c_str(), record_message,
                       nullptr, 9, record_token_expired);
  }

  HostLibrary lib;
};

}  // namespace tarvik_test

#endif
