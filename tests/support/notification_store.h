// The in-memory state of the test notification server and its answers to the four requests
// of the notification interface: bind and unbind (answering the machine number), message
// pulls (per-user queues delivered in pages, with remain_num, server_time, revoke_msg_ids
// and machine_no) and rule requests (a settable rule list).
//
// Message elements and rules are kept as raw JSON text, so that a test can send what a real
// server sends, ids of 19 digits as JSON numbers included.
//
// Thread safety: every member function may be called from any thread at any time.
#ifndef TARVIK_TESTS_SUPPORT_NOTIFICATION_STORE_H
#define TARVIK_TESTS_SUPPORT_NOTIFICATION_STORE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_exchange.h"

namespace tarvik_test {

// One message element as the server sends it in "list". Times are seconds; expire_time and
// sticky_expire are relative to create_time, as the server sends them.
struct MessageElement {
  MessageElement() = default;
  explicit MessageElement(std::string message_id) : id(std::move(message_id)) {}

  std::string id;  // a bare JSON number when it is all digits (19 digits fine), else a string
  int64_t create_time = 1700000000;
  int64_t expire_time = 86400;
  int64_t sticky_expire = 0;
  int32_t sticky = 0;
  std::string title = "title";
  std::string remark = "remark";
  std::string h5_url;
  std::string icon_url;
  std::string jump;
  std::string ad_position_id = "1";
  std::string ad_position_str;
  int32_t msg_type = 1;
  int32_t msg_class = 1;
  int32_t box = 1;
  int32_t pop_type = 0;
  int32_t frequency = 0;
  int32_t show_frequency = 0;
  std::string ext_json = "{}";  // raw JSON of "ext"

  std::string to_json() const;
};

// One rule element: {"rid":..,"template":{"create_time":..,"expire_time":..,
// "sticky_expire":..,"title":..}}, times relative to create_time.
struct RuleElement {
  RuleElement() = default;
  RuleElement(int64_t rule_id, int64_t create, int64_t expire, int64_t sticky = 0,
              std::string rule_title = "rule")
      : rid(rule_id), create_time(create), expire_time(expire), sticky_expire(sticky),
        title(std::move(rule_title)) {}

  int64_t rid = 1;
  int64_t create_time = 1700000000;
  int64_t expire_time = 86400;
  int64_t sticky_expire = 0;
  std::string title = "rule";

  std::string to_json() const;
};

// A JSON string literal of text (quotes and the escapes JSON requires).
std::string json_string_literal(const std::string& text);

class NotificationStore {
 public:
  // Queues one message for the user zvid (0: device-wide); element_json is the raw JSON
  // object text of the element.
  void add_message(int32_t zvid, const std::string& element_json);
  void add_message(int32_t zvid, const MessageElement& element) { add_message(zvid, element.to_json()); }
  // Messages still waiting for zvid.
  std::size_t pending(int32_t zvid) const;
  // Drops the messages still waiting for zvid.
  void clear_messages(int32_t zvid);
  // Messages per pull response (default 50); what is left is announced as remain_num.
  void set_page_size(std::size_t size);

  // "server_time" of every pull response; absent until set.
  void set_server_time(int64_t seconds);
  void set_server_time_json(const std::string& raw_json);
  void clear_server_time();
  // "revoke_msg_ids" of every pull response, as a JSON array of numbers (ids all digits) ...
  void set_revoke_msg_ids(const std::vector<std::string>& ids);
  // ... or as one JSON string, e.g. "11,12"; absent until set.
  void set_revoke_msg_ids_text(const std::string& text);
  void clear_revoke_msg_ids();

  // The machine number of bind, unbind and pull answers (default "machine-1").
  void set_machine_no(const std::string& machine_no);
  std::string machine_no() const;

  // The rule list of rule requests (default empty).
  void set_rules(const std::vector<RuleElement>& rules);
  void set_rules_json(const std::vector<std::string>& element_json);

  // The answer to request: the four notification paths, 404 for any other.
  ScriptedResponse answer(const ReceivedRequest& request);

 private:
  ScriptedResponse answer_pull(const ReceivedRequest& request);

  mutable std::mutex mutex_;
  std::map<int32_t, std::deque<std::string>> queues_;
  std::size_t page_size_ = 50;
  std::optional<std::string> server_time_json_;
  std::optional<std::string> revoke_json_;
  std::string machine_no_ = "machine-1";
  std::vector<std::string> rules_;
};

}  // namespace tarvik_test

#endif
