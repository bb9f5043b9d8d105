// The fixture of the load and fault tests: a primary and a fallback test notification server,
// the harness variant of the library loaded as a host loads it (and unloadable in the middle
// of a test), a fresh data folder, a per-test key folder, and checks that read the database
// file through a connection of the test's own.
//
// Thread safety: the fixture's members are used from the test's main thread; the library's
// exports and the servers may be called from any thread.
#ifndef TARVIK_TESTS_STRESS_STRESS_FIXTURE_H
#define TARVIK_TESTS_STRESS_STRESS_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/client_fixture.h"
#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/support/harness_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_db.h"
#include "tests/support/test_server.h"

namespace tarvik_test {

// (zvid, nid) of one stored message.
using StoredKey = std::pair<int64_t, std::string>;

class StressTest : public ClientEnvironment {
 protected:
  void SetUp() override { load(); }
  void TearDown() override {
    if (lib) lib->releaseSDK();
  }

  // Loads the harness library (again) and sets the recording delegates.
  void load() {
    lib = std::make_unique<HostLibrary>();
    lib->setLoggerDelegate(record_log_line);
    lib->setVireonDelegate(record_event);
  }
  // Unloads it (dlclose, FreeLibrary), as a host that lets the library go.
  void unload() { lib.reset(); }

  int32_t init() {
    return lib->initSDK("brand", 3, "device-1", "en", "1.2", data.path().c_str(), record_message, nullptr, 9,
                        record_token_expired);
  }

  std::string db_file() const { return data.file("tarvik.db"); }

  // How often each (zvid, nid) is stored; empty when the file cannot be read. Read the file
  // only while the library is idle (after releaseSDK): a reader's lock would hold up its
  // writes.
  std::map<StoredKey, int> stored_counts() const {
    std::map<StoredKey, int> counts;
    TestDb db(db_file(), TestDb::Mode::kReadOnly, 5000);
    for (const TextRow& row : db.rows("select zvid, nid from T_NOTIFICATION").value_or(std::vector<TextRow>{})) {
      ++counts[{std::strtoll(row.at("zvid").c_str(), nullptr, 10), row.at("nid")}];
    }
    return counts;
  }

  // Every log line so far, one a line: the story of a failed wait.
  static std::string logged_text() {
    std::string text;
    for (const std::string& line : log_lines().all()) text += line + "\n";
    return text;
  }

  // The answer of "PRAGMA integrity_check" on the database file ("ok" when sound).
  std::string integrity() const {
    TestDb db(db_file(), TestDb::Mode::kReadOnly, 5000);
    if (!db.is_open()) return "cannot open";
    const std::optional<std::vector<TextRow>> rows = db.rows("PRAGMA integrity_check");
    if (!rows) return db.error();
    std::string answer;
    for (const TextRow& row : *rows) answer += row.at("integrity_check");
    return answer;
  }

  // Waits until the server has handed out every queued message of the given users. Fails
  // when the pulls stop: stall passes without one more message handed out. How long the
  // whole takes is the machine's (under Wine or ThreadSanitizer on a loaded machine a steady
  // drain took over a minute); limit only bounds it.
  static ::testing::AssertionResult wait_until_drained(TestServer& server, const std::vector<int32_t>& users,
                                                       std::chrono::milliseconds stall = std::chrono::seconds(20),
                                                       std::chrono::milliseconds limit = std::chrono::seconds(180)) {
    const auto start = std::chrono::steady_clock::now();
    auto last_progress = start;
    std::size_t last_pending = std::numeric_limits<std::size_t>::max();
    for (;;) {
      std::size_t pending = 0;
      for (int32_t user : users) pending += server.store().pending(user);
      if (pending == 0) return ::testing::AssertionSuccess();
      const auto now = std::chrono::steady_clock::now();
      if (pending < last_pending) {
        last_pending = pending;
        last_progress = now;
      }
      if (now - last_progress > stall) {
        return ::testing::AssertionFailure() << pending << " messages still queued, none handed out for "
                                             << std::chrono::duration_cast<std::chrono::seconds>(stall).count()
                                             << " s";
      }
      if (now - start > limit) {
        return ::testing::AssertionFailure() << pending << " messages still queued after "
                                             << std::chrono::duration_cast<std::chrono::seconds>(limit).count()
                                             << " s";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::unique_ptr<HostLibrary> lib;
};

// The user that the load tests bind.
constexpr int32_t kUser = 7;

// Binds kUser and sets the task pulling without pause.
inline void pull_without_pause(HostLibrary& lib) {
  ASSERT_EQ(lib.bindToken(kUser, "tok"), RET_OK);
  const int32_t started = lib.startTimeTask(0, true);
  ASSERT_TRUE(started == RET_OK || started == RET_ALREADY_RUNNING) << started;
}

// Message ids handed out by a feeder, one per call: all digits, so that the server sends
// them as JSON numbers as a real one does.
inline std::string numbered_id(int64_t base, int64_t n) { return std::to_string(base + n); }

}  // namespace tarvik_test

#endif
