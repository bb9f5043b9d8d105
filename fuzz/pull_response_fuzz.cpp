// Fuzz target of the message pull: every input is served by the test notification server as
// the body of the pull's 200 answer, and one pull runs against a real store in a temporary
// folder. No body may crash, leak or corrupt the database; whatever reaches the host must be
// a message object of exactly the record's 24 keys, in ascending order, each a JSON string.
// The server, the store and the client's settings are set up once, so inputs see the
// messages earlier inputs left behind.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/net/host_list.h"
#include "client/store/database.h"
#include "client/sync/pull.h"
#include "json/json_document.h"
#include "tarvik/tarvik.h"
#include "tests/support/http_exchange.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_server.h"

namespace {

constexpr const char* kPullPath = "/v2/qrn/messages";
constexpr uint64_t kInputsPerIntegrityCheck = 64;

struct Harness {
  tarvik_test::TempDir dir;
  tarvik_test::TestServer server;
  uint64_t inputs = 0;
};
Harness* harness = nullptr;

// Formats every log line (hostile texts go through the logger too) and drops it.
void drop_log_line(const char*) {}

// The keys of a pulled message as the host gets it, in ascending byte order.
const char* const kMessageKeys[] = {
    "ad_position_id", "ad_position_str", "box", "create_time", "devid", "expire_time", "ext", "frequency",
    "h5_url", "icon_url", "is_read", "jump", "msg_class", "msg_type", "nid", "pid", "pop_type",
    "received_time", "remark", "show_frequency", "sticky", "sticky_expire", "title", "zvid"};

void check_host_message(const char* message, void*) {
  if (message == nullptr) std::abort();
  if (*message == '\0') return;  // "the store changed"
  jsondoc::JsonDocument object(message);
  std::string key;
  std::string value;
  std::size_t count = 0;
  bool alike = object.ErrorText().empty();
  while (alike && object.NextKey(key)) {
    alike = count < std::size(kMessageKeys) && key == kMessageKeys[count] && object.Get(key, value);
    ++count;
  }
  if (!alike || count != std::size(kMessageKeys)) {
    std::fprintf(stderr, "the host got a message unlike a stored record: [%s]\n", message);
    std::abort();
  }
}

void take_event(const char* event, const char* action, const char* payload, int32_t) {
  if (event == nullptr || action == nullptr || payload == nullptr) std::abort();
}

void check_integrity() {
  sqlite3* db = Tarvik::db_handle.load();
  if (db == nullptr) {
    std::fprintf(stderr, "the store's connection is gone\n");
    std::abort();
  }
  sqlite3_stmt* statement = nullptr;
  std::string result = "<no row>";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
    result = std::string("<prepare failed: ") + sqlite3_errmsg(db) + ">";
  } else if (sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    result = text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
  }
  sqlite3_finalize(statement);
  if (result != "ok") {
    std::fprintf(stderr, "integrity_check: %s\n", result.c_str());
    std::abort();
  }
}

// At exit: a last integrity check, then everything of ours released, so that the leak check
// sees only what a finished process really lost.
void finish() {
  if (harness == nullptr) return;
  check_integrity();
  Tarvik::close_db();
  harness->server.stop();
  {
    std::lock_guard<std::mutex> lock(Tarvik::logger_mutex);
    Tarvik::logger_delegate = nullptr;
  }
  delete harness;
  harness = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new Harness;
  setenv("XDG_DATA_HOME", harness->dir.file("keys").c_str(), 1);
  setenv("TARVIK_HARNESS_CA_FILE", tarvik_test::test_ca_file().c_str(), 1);
  harness->server.start();
  Tarvik::host_list.hosts = {harness->server.base_url()};
  Tarvik::host_list.index = 0;
  {
    std::lock_guard<std::mutex> lock(Tarvik::logger_mutex);
    Tarvik::logger_delegate = drop_log_line;
  }
  if (Tarvik::open_db(harness->dir.path()) != RET_OK) {
    std::fprintf(stderr, "open_db failed in %s\n", harness->dir.path().c_str());
    std::abort();
  }
  {
    std::lock_guard<std::mutex> lock(Tarvik::config_mutex);
    Tarvik::sdk_ctx.token = "fuzz-token";
    Tarvik::sdk_ctx.client_sign = "fuzz-device";
    Tarvik::sdk_ctx.pid = 1;
    Tarvik::sdk_ctx.zvid = 7;
    Tarvik::sdk_ctx.on_msg = check_host_message;
    Tarvik::sdk_ctx.vireon_delegate = take_event;
  }
  std::atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  harness->server.script_always(kPullPath, tarvik_test::ScriptedResponse::json(200, body));
  // Device-wide and user pulls in turn, so both kinds of row meet hostile bodies.
  Tarvik::pull_msgs_impl(size % 2 == 0 ? 0 : 7);
  harness->server.clear_requests();
  if (++harness->inputs % kInputsPerIntegrityCheck == 0) check_integrity();
  return 0;
}
