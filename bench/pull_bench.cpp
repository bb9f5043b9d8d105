// One pull end to end over loopback HTTPS: the request, the JSON work, the store's checks and
// inserts and the host callback for every new message, timed per message against the
// store's own insert.
#include <string>

#include "bench/client_session.h"
#include "bench/pull_setup.h"
#include "bench/suites.h"
#include "client/sync/pull.h"
#include "tarvik/tarvik.h"
#include "tests/support/test_certs.h"

namespace tarvik_bench {

namespace {

void pull_messages(benchmark::State& state, std::size_t count) {
  ClientSession& session = ClientSession::get();
  tarvik_test::TestServer& server = pull_server();
  connect_client(server.base_url(), tarvik_test::test_ca_file());
  for (auto _ : state) {
    state.PauseTiming();
    if (!session.clear()) state.SkipWithError("clear failed");
    queue_messages(server, count);
    reset_messages_received();
    state.ResumeTiming();
    const int32_t pulled = Tarvik::pull_msgs_impl(0);
    if (pulled != RET_OK || messages_received() != count) {
      state.SkipWithError("pull did not deliver every message");
      break;
    }
  }
  session.forget_fill();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

}  // namespace

void register_pull_benchmarks(const Settings& settings, std::vector<Comparison>& table) {
  const std::size_t insert_count = settings.smoke ? 50 : 10000;
  const std::string insert_name = "store/insert_msg/" + std::to_string(insert_count) + "/library";
  const std::vector<std::size_t> sizes =
      settings.smoke ? std::vector<std::size_t>{5} : std::vector<std::size_t>{50, 500, 5000};
  for (const std::size_t count : sizes) {
    const std::string name = "pull/" + std::to_string(count) + "/library";
    configure(benchmark::RegisterBenchmark(name.c_str(), pull_messages, count), settings);
    table.push_back({"pull of " + std::to_string(count) + ", per message vs insert_msg", name,
                     static_cast<double>(count), insert_name, static_cast<double>(insert_count), 0});
  }
}

}  // namespace tarvik_bench
