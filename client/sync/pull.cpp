// The message pull (see pull.h).
#include "client/sync/pull.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "client/core/event_batch.h"
#include "client/core/clock.h"
#include "client/core/host_callbacks.h"
#include "client/core/lock_wait_budget.h"
#include "client/core/logger.h"
#include "client/core/number_text.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/net/server_request.h"
#include "client/store/insert.h"
#include "client/store/record_json.h"
#include "client/store/token_row.h"
#include "client/sync/expiry.h"
#include "client/sync/query_text.h"
#include "client/sync/quote_ids.h"
#include "client/sync/registration.h"
#include "client/sync/request_options.h"

namespace Tarvik {

namespace {

constexpr int kMaxPasses = 3;
// New elements stored per transaction: one commit (a flush to disk) per chunk rather than per
// message, while the host's threads wait for the store no longer than one chunk takes.
constexpr size_t kChunkSize = 200;

// The members of an element that go into integer columns. A missing or empty one takes a
// default that keeps the message: the store would refuse the empty text.
constexpr const char* kIntegerMembers[] = {"ad_position_id", "frequency", "show_frequency", "create_time",
                                           "box",            "pop_type",  "sticky"};

// The creation time of an element that has none: the server's time, so that the message does
// not expire at once by the same server time (its lifetimes count from it); the wall clock
// when the answer has no server time either.
std::string default_create_time(const NotificationRecord& data) {
  const std::string& server_time = value_or_empty(data, "server_time");
  return std::to_string(server_time.empty() ? wall_clock_seconds() : read_int64(server_time));
}

// The stored record of one element of the response's list: the server's relative
// lifetimes made absolute, and the receiving device, user and product added.
NotificationRecord make_record(const NotificationRecord& element, int32_t zvid, const std::string& create_time) {
  NotificationRecord record;
  for (const char* key : {"ad_position_id", "frequency", "msg_class", "show_frequency", "msg_type",
                          "create_time", "title", "remark", "h5_url", "box", "pop_type", "sticky",
                          "ext", "jump", "icon_url", "ad_position_str"}) {
    record[key] = value_or_empty(element, key);
  }
  const std::string& nid = record["nid"] = value_or_empty(element, "id");
  for (const char* key : kIntegerMembers) {
    std::string& value = record[key];
    if (!value.empty()) continue;
    value = std::string(key) == "create_time" ? create_time : "0";
    log_warn("pull_msgs_impl, nid=[%s] has no %s, [%s] taken.", nid.c_str(), key, value.c_str());
  }
  const int64_t created = read_int32(record["create_time"]);
  record["sticky_expire"] = std::to_string(created + read_int32(value_or_empty(element, "sticky_expire")));
  record["expire_time"] = std::to_string(created + read_int32(value_or_empty(element, "expire_time")));
  record["received_time"] = std::to_string(wall_clock_seconds());
  record["devid"] = SdkContext::get_client_sign();
  record["zvid"] = std::to_string(zvid);
  record["is_read"] = "0";
  int32_t pid = 0;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    pid = sdk_ctx.pid;
  }
  record["pid"] = std::to_string(pid);
  return record;
}

// Hands one text of the pull for user zvid to the host's MsgCallback, read afresh for every
// call. A message of a user who is no longer bound stays stored for that user, but is not
// shown to whoever uses the computer now.
void notify_host(int32_t zvid, const std::string& nid, const std::string& text) {
  if (!hand_over_message(zvid, text)) {
    log_info("pull_msgs_impl, user [%d] no longer bound, nid=[%s] not handed over.", zvid, nid.c_str());
  }
}

// Registers again when the server's machine number differs from the stored one, but only
// the user that the pull was made for, while that user is still bound: after an unbind or a
// bind of another user the server has heard newer news than this pull.
void follow_machine_number(const NotificationRecord& data, const BoundUser& pulled_for) {
  const std::string received = value_or_empty(data, "machine_no");
  const std::string stored = SdkContext::get_machine_no();
  if (received == stored) return;
  log_warn("pull_msgs_impl, machine change [%s] -> [%s].", stored.c_str(), received.c_str());
  if (!bind_svr_token_again(pulled_for)) {
    log_info("pull_msgs_impl, user changed since the pull, not registered again.");
    return;
  }
  save_token();
}

// After the chunk's transaction: logs what was not stored, reports every element's id, and
// hands the host each message that the store now holds, with no store lock held.
void hand_over(const std::vector<BatchedMessage>& chunk, int32_t stored, int32_t zvid, EventIdBatch& batch) {
  if (stored != RET_OK) {
    log_error("pull_msgs_impl, %d messages not stored, ret=[%d].", static_cast<int>(chunk.size()), stored);
  }
  for (const BatchedMessage& element : chunk) {
    const std::string& nid = element.record.at("nid");
    const bool is_new = !element.already_stored;
    const bool now_stored = stored == RET_OK && is_new && element.inserted == RET_OK;
    if (!element.refused_key.empty()) {
      log_error("pull_msgs_impl, nid=[%s], %s=[%s] is not a number, not stored.", nid.c_str(),
                element.refused_key.c_str(), value_or_empty(element.record, element.refused_key).c_str());
    } else if (is_new && !now_stored) {
      const int32_t ret = element.tried && element.inserted != RET_OK ? element.inserted : stored;
      log_error("pull_msgs_impl, insert nid=[%s], ret=[%d]", nid.c_str(), ret);
    }
    batch.add(nid);
    if (now_stored) {
      const std::string json = map_to_json(element.record);
      log_info("pull_msgs_impl, notify msg: %s", json.c_str());
      notify_host(zvid, nid, json);
    }
  }
}

// Stores every new element, chunk by chunk, and hands each chunk's new messages over once
// the chunk is committed; reports every element's id. A message reaches the host only once
// the store holds it. A stop request ends the loop between chunks: what is stored stays
// stored and handed over, the rest of the answer is dropped; the first chunk is always
// taken, so an answer that fits in one chunk is never cut.
void take_messages(const NotificationRecord& data, int32_t zvid) {
  NotificationList elements;
  json_array_to_maps(value_or_empty(data, "list"), elements);
  EventIdBatch batch(SdkContext::get_vireon_delegate(), "obtain",
                     "pull_msgs_impl, call vx event obtain max.",
                     "pull_msgs_impl, call vx event obtain, ids=[%s].");
  log_info("pull_msgs_impl, list size=[%d].", static_cast<int>(elements.size()));
  const std::string create_time = default_create_time(data);
  bool first = true;
  while (!elements.empty()) {
    if (!first && stop_requested()) {
      log_info("pull_msgs_impl, stop requested, %d messages not taken.", static_cast<int>(elements.size()));
      break;
    }
    first = false;
    std::vector<BatchedMessage> chunk(std::min(elements.size(), kChunkSize));
    for (BatchedMessage& message : chunk) {
      message.record = make_record(elements.front(), zvid, create_time);
      elements.pop_front();
    }
    // One transaction per chunk: the same outcome for each element as one insert each, but
    // one commit. Nothing of a chunk is handed over before it is committed.
    const int32_t stored = insert_new_msgs(chunk, std::to_string(zvid));
    hand_over(chunk, stored, zvid, batch);
  }
  batch.flush();
}

int32_t pull_once(int32_t zvid) {
  log_info("pull_msgs_impl zvid=[%d].", zvid);
  if (SdkContext::get_token().empty()) {
    log_error("pull_msgs_impl, no token");
    return RET_OK;
  }

  HttpOptions options;
  std::string path = "/v2/qrn/messages?";
  BoundUser pulled_for;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    pulled_for = {sdk_ctx.zvid, sdk_ctx.token};
    init_standard_options(options, sdk_ctx);
    path += "zvid=" + std::to_string(zvid) + "&client_sign=" + encode_query_value(sdk_ctx.client_sign) +
            "&pid=" + std::to_string(sdk_ctx.pid) + "&m_pid=" + std::to_string(sdk_ctx.m_pid);
    if (sdk_ctx.ignore_msg) path += "&ignore_msg=1";
  }

  int32_t status = 0;
  std::string body = svr_http_get(path, options, status);
  if (status == 401) {
    log_error("pull_msgs_impl, expire token");
    report_token_expired();
    return RET_TOKEN_EXPIRED;
  }
  if (status != 200) {
    log_error("pull_msgs_impl, http_code=[%d]", status);
    return RET_RESPONSE_ERROR;
  }

  body = quote_msg_ids(body);
  NotificationRecord response;
  json_to_map(body, response);
  const int32_t checked = check_response("Tarvik::pull_msgs_impl", response);
  if (checked != RET_OK) return checked;

  NotificationRecord data;
  json_to_map(value_or_empty(response, "data"), data);
  follow_machine_number(data, pulled_for);
  const bool more = read_int32(value_or_empty(data, "remain_num")) > 0;
  take_messages(data, zvid);

  const bool expired = process_expired_msg(value_or_empty(data, "server_time"));
  const bool revoked = process_revoke_msg_ids(value_or_empty(data, "revoke_msg_ids"));
  if (expired || revoked) notify_host(zvid, "", "");
  return more ? RET_MORE_MSGS : RET_OK;
}

}  // namespace

int32_t pull_msgs_impl(int32_t zvid) {
  try {
    return pull_once(zvid);
  } catch (...) {
    // Logging may itself throw, for instance when memory is short; the inner try still lets the
    // caller get RET_ERROR.
    try {
      log_error("pull_msgs_impl, exception");
    } catch (...) {
    }
    return RET_ERROR;
  }
}

int32_t pull_msgs() {
  // One budget for the whole pull: once a lock has outlasted it, no statement of this pull
  // waits again, however many messages the pull brings, so that a release waiting for the
  // pull is held up by at most one allowance of lock waiting.
  const LockWaitBudget budget;
  int32_t result = RET_OK;
  bool first = true;
  // After a stop request no further pull is sent: no more than a chunk of its answer would
  // be stored, and the server hands out each message only once. The first pull always goes.
  auto pull = [&](int32_t zvid) {
    if (!first && stop_requested()) {
      log_info("pull_msgs, stop requested.");
      return false;
    }
    first = false;
    result = pull_msgs_impl(zvid);
    return true;
  };
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    if (!pull(0)) return result;
    const int32_t zvid = SdkContext::get_zvid();
    if (zvid != 0 && !pull(zvid)) return result;
    if (result != RET_MORE_MSGS) return result;
    log_info("pull_msgs, continue: %d", pass);
  }
  return result;
}

}  // namespace Tarvik
