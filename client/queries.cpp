// The host's queries over the stored messages: queryNotifications lists the messages that a
// condition selects as a JSON array in the host's buffer, queryNotificationUnreadCount counts
// the distinct unread ones. Both see the device-wide messages and those of the bound user.
//
// The condition text of the filter is made only of fixed words and positional parameters;
// every value from the host is bound. Free texts are kept in the store in their stored form,
// so the host's values are put into that form before they are compared.
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "client/core/event_batch.h"
#include "client/core/export_guard.h"
#include "client/core/logger.h"
#include "client/core/number_text.h"
#include "client/core/sdk_context.h"
#include "client/store/escape.h"
#include "client/store/messages.h"
#include "client/store/record_json.h"
#include "client/store/unique_msgs.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

namespace {

constexpr int32_t kDefaultLimit = 10;
constexpr int32_t kMaxLimit = 10000;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole text that is one decimal integer, optionally signed, with blanks around it; none
// for anything else (also for a value outside 64 bits).
std::optional<int64_t> whole_integer(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == '+' || text[begin] == '-')) negative = text[begin++] == '-';
  if (begin == end) return std::nullopt;
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // Negation on the unsigned value: -2^63 has no positive counterpart.
  return negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
}

void add_term(MsgFilter& filter, const std::string& term) {
  if (!filter.condition.empty()) filter.condition += " and ";
  filter.condition += term;
}

// The two halves of the ad position test, joined into one term: the integers of the list
// against ad_position_id, and the whole value as one element run of ad_position_str.
void add_ad_position_term(MsgFilter& filter, const std::string& value) {
  std::string term = "(";
  std::list<std::string> pieces;
  // split_str drops empty pieces, which stand for no integer anyway.
  split_str(value, pieces, ",");
  // One list rather than a chain of "or" terms: SQLite refuses an expression nested about a
  // thousand deep, and hosts send lists as long as that.
  std::string ids;
  for (const std::string& piece : pieces) {
    const std::optional<int64_t> id = whole_integer(piece);
    if (!id) continue;
    ids += ids.empty() ? "?" : ", ?";
    filter.values.push_back(SqlValue::integer(*id));
  }
  if (!ids.empty()) term += "ad_position_id in (" + ids + ") or ";
  // The column holds the stored form, so the run looked for is the stored form of the value:
  // a "_" or "%" the host gives then finds the rows stored with it, and keeps its wildcard
  // meaning for like. SQLite refuses a like pattern beyond 50,000 bytes, which a list of
  // 10,000 five-digit positions passes, so a value without wildcards is found with instr,
  // which takes any length; lower() folds ASCII letters alone, as like compares them.
  const std::string run = "," + sql_escape(value) + ",";
  if (run.find_first_of("%_") == std::string::npos) {
    term += "instr(lower(',' || ad_position_str || ','), lower(?)) > 0)";
    filter.values.push_back(SqlValue::text(run));
  } else {
    term += "(',' || ad_position_str || ',') like ?)";
    filter.values.push_back(SqlValue::text("%" + run + "%"));
  }
  add_term(filter, term);
}

struct Selection {
  MsgFilter filter;
  MsgOrder order = ORDER_CREATE_TIME_DESC;
  int32_t offset = 0;
  int32_t limit = kDefaultLimit;
};

Selection make_selection(const NotificationRecord& condition, int32_t zvid, int32_t pid) {
  Selection selection;
  MsgFilter& filter = selection.filter;
  add_term(filter, "(zvid = 0 or zvid = ?)");
  filter.values.push_back(SqlValue::integer(zvid));
  // Rows stored before the pid column existed hold NULL there and belong to every product.
  add_term(filter, "(pid = 0 or pid = ? or pid is null)");
  filter.values.push_back(SqlValue::integer(pid));

  if (const std::string* v = find_value(condition, "is_read")) {
    add_term(filter, "is_read = ?");
    filter.values.push_back(SqlValue::integer(*v == "1" ? 1 : 0));
  }
  if (const std::string* v = find_value(condition, "msg_type")) {
    add_term(filter, "msg_type = ?");
    filter.values.push_back(SqlValue::text(sql_escape(*v)));
  }
  if (const std::string* v = find_value(condition, "sticky")) {
    add_term(filter, "sticky = ?");
    filter.values.push_back(SqlValue::integer(*v == "1" ? 1 : 0));
  }
  if (const std::string* v = find_value(condition, "pop_type")) {
    const std::optional<int64_t> pop_type = whole_integer(*v);
    if (pop_type) {
      add_term(filter, "pop_type = ?");
      filter.values.push_back(SqlValue::integer(*pop_type));
    } else {
      add_term(filter, "0");  // a value that is no integer matches no row
    }
  }
  if (const std::string* v = find_value(condition, "ad_position_str")) add_ad_position_term(filter, *v);

  if (const std::string* v = find_value(condition, "offset")) {
    const int32_t offset = read_int32(*v);
    selection.offset = offset < 0 ? 0 : offset;
  }
  if (const std::string* v = find_value(condition, "limit")) {
    const int32_t limit = read_int32(*v);
    selection.limit = limit >= 1 && limit <= kMaxLimit ? limit : kDefaultLimit;
  }
  if (const std::string* v = find_value(condition, "asc")) {
    if (*v == "true") selection.order = ORDER_CREATE_TIME_ASC;
  }
  return selection;
}

}  // namespace

extern "C" {

// Lists the selected messages into the host's buffer; the length of the text either way.
TARVIK_API int32_t queryNotifications(const char* condJson, char* outBuf, int32_t outSize) {
  return run_export("queryNotifications", [&]() -> int32_t {
    if (condJson == nullptr) {
      log_error("queryNotifications, param error. [%d]", 0);
      return RET_ERROR;
    }
    // A positive size without a buffer cannot be written to; the host still may pass no
    // buffer with size 0 or less to learn the length.
    if (outBuf == nullptr && outSize > 0) {
      log_error("queryNotifications, param error. [%d]", outSize);
      return RET_ERROR;
    }
    if (!require_inited()) return RET_ERROR;

    NotificationRecord condition;
    json_to_map(condJson, condition);
    int32_t zvid = 0;
    int32_t pid = 0;
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      zvid = sdk_ctx.zvid;
      pid = sdk_ctx.pid;
    }
    const Selection selection = make_selection(condition, zvid, pid);
    NotificationList records;
    const int32_t queried = query_msgs(selection.filter, selection.order, selection.offset, selection.limit, records);
    if (queried != RET_OK) {
      log_error("queryNotifications, query_msgs: %d", queried);
      return RET_ERROR;
    }
    unique_msgs_by_nid(records);
    log_info("queryNotifications, result size=[%d]", static_cast<int32_t>(records.size()));

    EventIdBatch batch(SdkContext::get_vireon_delegate(), "query_event", "queryNotifications, call vx event max.",
                       "queryNotifications, call vx event.");
    std::string text = "[";
    bool first = true;
    for (const NotificationRecord& record : records) {
      if (!first) text += ",";
      first = false;
      text += map_to_json(record);
      batch.add(value_or_empty(record, "nid"));
    }
    // The events go out also when the text does not fit the buffer.
    batch.flush();
    text += "]";

    const int32_t length = static_cast<int32_t>(text.size());
    if (length < outSize) {
      std::memcpy(outBuf, text.c_str(), text.size() + 1);
      log_info("queryNotifications, len=[%d]", length);
    } else {
      log_error("not enough space to output: %d", length);
    }
    return length;
  });
}

// The number of distinct unread message ids of the device and the bound user, of every product.
TARVIK_API int32_t queryNotificationUnreadCount(void) {
  return run_export("queryNotificationUnreadCount", []() -> int32_t {
    log_info("queryNotificationUnreadCount");
    if (!require_inited()) return RET_NEED_INIT;
    const int32_t zvid = SdkContext::get_zvid();
    const MsgFilter filter{"is_read = 0 and (zvid = 0 or zvid = ?)", {SqlValue::integer(zvid)}};
    NotificationList records;
    const int32_t queried = query_msgs(filter, ORDER_NONE, 0, 0, records);
    if (queried != RET_OK) {
      log_error("queryNotificationUnreadCount query_msgs: %d", queried);
      return RET_ERROR;
    }
    unique_msgs_by_nid(records);
    const int32_t count = static_cast<int32_t>(records.size());
    log_info("queryNotificationUnreadCount, result=[%d]", count);
    return count;
  });
}

}  // extern "C"
