// The pull benchmarks' server and client wiring (see pull_setup.h).
#include "bench/pull_setup.h"

#include <stdlib.h>

#include <atomic>
#include <mutex>

#include "bench/sample_json.h"
#include "client/core/sdk_context.h"
#include "client/net/host_list.h"

namespace tarvik_bench {

namespace {

std::atomic<std::size_t> received{0};
uint64_t next_index = 0;

void count_message(const char* message, void*) {
  if (message != nullptr && message[0] != '\0') received.fetch_add(1);
}

}  // namespace

tarvik_test::TestServer& pull_server() {
  static tarvik_test::TestServer server;
  static const bool started = [] {
    server.start();
    server.store().set_page_size(1000000);
    return true;
  }();
  (void)started;
  return server;
}

void queue_messages(tarvik_test::TestServer& server, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    server.store().add_message(0, sample_message(7300000000000000000ULL, next_index++));
  }
}

void connect_client(const std::string& base_url, const std::string& ca_file) {
  // The harness variant reads its servers once at load; here the servers are only known now.
  Tarvik::host_list.hosts = {base_url, base_url};
  Tarvik::host_list.index = 0;
  setenv("TARVIK_HARNESS_CA_FILE", ca_file.c_str(), 1);
  std::lock_guard<std::mutex> lock(Tarvik::config_mutex);
  Tarvik::sdk_ctx.token = "bench-token";
  Tarvik::sdk_ctx.machine_no = "machine-1";
  Tarvik::sdk_ctx.on_msg = count_message;
}

std::size_t messages_received() { return received.load(); }
void reset_messages_received() { received = 0; }

}  // namespace tarvik_bench
