// One pull end to end over loopback HTTPS: the request, the JSON work, the store's checks and
// inserts and the host callback for every new message, timed per message against the
// store's own insert, and against the same pull storing message by message (one insert_msg
// in autocommit each, as the pull once did), which on disk costs a flush per message.
#include <mutex>
#include <string>

#include "bench/client_session.h"
#include "bench/pull_setup.h"
#include "bench/suites.h"
#include "client/core/clock.h"
#include "client/core/number_text.h"
#include "client/core/sdk_context.h"
#include "client/net/server_request.h"
#include "client/store/insert.h"
#include "client/store/messages.h"
#include "client/store/record_json.h"
#include "client/sync/expiry.h"
#include "client/sync/pull.h"
#include "client/sync/quote_ids.h"
#include "client/sync/registration.h"
#include "client/sync/request_options.h"
#include "tarvik/tarvik.h"
#include "tests/support/test_certs.h"

namespace tarvik_bench {

namespace {

using Tarvik::NotificationRecord;

// The record of one element, as the pull builds it.
NotificationRecord record_of(const NotificationRecord& element) {
  NotificationRecord record;
  for (const char* key : {"ad_position_id", "frequency", "msg_class", "show_frequency", "msg_type", "create_time",
                          "title", "remark", "h5_url", "box", "pop_type", "sticky", "ext", "jump", "icon_url",
                          "ad_position_str"}) {
    record[key] = Tarvik::value_or_empty(element, key);
  }
  record["nid"] = Tarvik::value_or_empty(element, "id");
  const int64_t created = Tarvik::read_int32(record["create_time"]);
  record["sticky_expire"] = std::to_string(created + Tarvik::read_int32(Tarvik::value_or_empty(element, "sticky_expire")));
  record["expire_time"] = std::to_string(created + Tarvik::read_int32(Tarvik::value_or_empty(element, "expire_time")));
  record["received_time"] = std::to_string(Tarvik::wall_clock_seconds());
  record["devid"] = Tarvik::SdkContext::get_client_sign();
  record["zvid"] = "0";
  record["is_read"] = "0";
  record["pid"] = "3";
  return record;
}

// The device-wide pull with its storing done message by message: the same request and JSON
// work as pull_msgs_impl(0), then for every element the check, one insert in autocommit, and
// the callback. RET_OK when it got through.
int32_t pull_message_by_message() {
  Tarvik::HttpOptions options;
  std::string path = "/v2/qrn/messages?";
  MsgCallback on_msg = nullptr;
  {
    std::lock_guard<std::mutex> lock(Tarvik::config_mutex);
    Tarvik::init_standard_options(options, Tarvik::sdk_ctx);
    path += "zvid=0&client_sign=" + Tarvik::sdk_ctx.client_sign + "&pid=3&m_pid=9";
    on_msg = Tarvik::sdk_ctx.on_msg;
  }
  int32_t status = 0;
  const std::string body = Tarvik::quote_msg_ids(Tarvik::svr_http_get(path, options, status));
  if (status != 200) return RET_RESPONSE_ERROR;
  NotificationRecord response;
  Tarvik::json_to_map(body, response);
  if (Tarvik::check_response("bench", response) != RET_OK) return RET_RESPONSE_ERROR;
  NotificationRecord data;
  Tarvik::json_to_map(Tarvik::value_or_empty(response, "data"), data);
  Tarvik::NotificationList elements;
  Tarvik::json_array_to_maps(Tarvik::value_or_empty(data, "list"), elements);
  for (const NotificationRecord& element : elements) {
    const NotificationRecord record = record_of(element);
    if (Tarvik::has_msg(record.at("nid"), "0")) continue;
    if (Tarvik::insert_msg(record) != RET_OK) return RET_ERROR;
    const std::string json = Tarvik::map_to_json(record);
    if (on_msg != nullptr) on_msg(json.c_str(), nullptr);
  }
  Tarvik::process_expired_msg(Tarvik::value_or_empty(data, "server_time"));
  Tarvik::process_revoke_msg_ids(Tarvik::value_or_empty(data, "revoke_msg_ids"));
  return RET_OK;
}

void pull_messages(benchmark::State& state, std::size_t count, int32_t (*pull)()) {
  ClientSession& session = ClientSession::get();
  tarvik_test::TestServer& server = pull_server();
  connect_client(server.base_url(), tarvik_test::test_ca_file());
  for (auto _ : state) {
    state.PauseTiming();
    if (!session.clear()) state.SkipWithError("clear failed");
    queue_messages(server, count);
    reset_messages_received();
    state.ResumeTiming();
    const int32_t pulled = pull();
    if (pulled != RET_OK || messages_received() != count) {
      state.SkipWithError("pull did not deliver every message");
      break;
    }
  }
  session.forget_fill();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

int32_t pull_device_messages() { return Tarvik::pull_msgs_impl(0); }

}  // namespace

void register_pull_benchmarks(const Settings& settings, std::vector<Comparison>& table) {
  const std::size_t insert_count = settings.smoke ? 50 : 10000;
  const std::string insert_name = "store/insert_msg/" + std::to_string(insert_count) + "/library";
  const std::vector<std::size_t> sizes =
      settings.smoke ? std::vector<std::size_t>{5} : std::vector<std::size_t>{50, 500, 5000};
  for (const std::size_t count : sizes) {
    const std::string base = "pull/" + std::to_string(count) + "/";
    configure(benchmark::RegisterBenchmark((base + "library").c_str(), pull_messages, count, pull_device_messages),
              settings);
    configure(benchmark::RegisterBenchmark((base + "message_by_message").c_str(), pull_messages, count,
                                           pull_message_by_message),
              settings);
    table.push_back({"pull of " + std::to_string(count) + ", per message vs insert_msg", base + "library",
                     static_cast<double>(count), insert_name, static_cast<double>(insert_count), 0});
    // A chunk's commit replaces a flush per message: on disk at least ten times faster for a
    // large answer; in memory, where a flush costs nothing, the figures only compare the work.
    const double goal = settings.on_disk && count >= 5000 ? 0.1 : 0;
    table.push_back({std::string("pull of ") + std::to_string(count) + (settings.on_disk ? " on disk" : " in memory") +
                         ", chunked vs message by message",
                     base + "library", 1, base + "message_by_message", 1, goal});
  }
}

}  // namespace tarvik_bench
