// The test server's notification state and the answers built from it.
#include "tests/support/notification_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace tarvik_test {

namespace {

// Keeps what a test sets up and turns it into JSON answers. Messages, rules, the server time and
// the revoke ids are stored as finished JSON fragments, which the answers splice in unchecked, so
// raw text from a test must already be valid JSON. answer() chooses by path and method, and
// answer_pull() takes one page off a user's queue. One non-recursive mutex guards all the state,
// so a method that holds it must not call another that locks it.
bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// count must not exceed items.size(); 0 gives "[]". The items are JSON already and go in
// unescaped.
std::string joined(const std::deque<std::string>& items, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += items[i];
  }
  return text + "]";
}

}  // namespace

std::string json_string_literal(const std::string& text) {
  std::string out = "\"";
  // unsigned matters here: as a negative char, a UTF-8 byte such as 0xC3 would count as below 0x20
  // and be escaped instead of copied.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string MessageElement::to_json() const {
  // The id is copied as text and never converted to an integer, so long ids keep every digit: 12
  // goes out bare, a12 in quotes.
  std::string text = "{\"id\":" + (all_digits(id) ? id : json_string_literal(id));
  text += ",\"ad_position_id\":" + json_string_literal(ad_position_id);
  text += ",\"frequency\":" + std::to_string(frequency);
  text += ",\"msg_class\":" + std::to_string(msg_class);
  text += ",\"show_frequency\":" + std::to_string(show_frequency);
  text += ",\"msg_type\":" + std::to_string(msg_type);
  text += ",\"create_time\":" + std::to_string(create_time);
  text += ",\"title\":" + json_string_literal(title);
  text += ",\"remark\":" + json_string_literal(remark);
  text += ",\"h5_url\":" + json_string_literal(h5_url);
  text += ",\"box\":" + std::to_string(box);
  text += ",\"pop_type\":" + std::to_string(pop_type);
  text += ",\"sticky\":" + std::to_string(sticky);
  text += ",\"sticky_expire\":" + std::to_string(sticky_expire);
  text += ",\"expire_time\":" + std::to_string(expire_time);
  // Copied as it is, so ext_json must hold a JSON value; an empty text would break the element.
  text += ",\"ext\":" + ext_json;
  text += ",\"jump\":" + json_string_literal(jump);
  text += ",\"icon_url\":" + json_string_literal(icon_url);
  text += ",\"ad_position_str\":" + json_string_literal(ad_position_str);
  return text + "}";
}

std::string RuleElement::to_json() const {
  return "{\"rid\":" + std::to_string(rid) + ",\"template\":{\"create_time\":" +
         std::to_string(create_time) + ",\"expire_time\":" + std::to_string(expire_time) +
         ",\"sticky_expire\":" + std::to_string(sticky_expire) +
         ",\"title\":" + json_string_literal(title) + "}}";
}

void NotificationStore::add_message(int32_t zvid, const std::string& element_json) {
  std::lock_guard<std::mutex> lock(mutex_);
  queues_[zvid].push_back(element_json);
}

std::size_t NotificationStore::pending(int32_t zvid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = queues_.find(zvid);
  // find() rather than [] keeps this const and adds no queue for an unknown user.
  return it == queues_.end() ? 0 : it->second.size();
}

void NotificationStore::clear_messages(int32_t zvid) {
  std::lock_guard<std::mutex> lock(mutex_);
  queues_.erase(zvid);
}

void NotificationStore::set_page_size(std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  page_size_ = size;
}

void NotificationStore::set_server_time(int64_t seconds) { set_server_time_json(std::to_string(seconds)); }

void NotificationStore::set_server_time_json(const std::string& raw_json) {
  std::lock_guard<std::mutex> lock(mutex_);
  server_time_json_ = raw_json;
}

void NotificationStore::clear_server_time() {
  std::lock_guard<std::mutex> lock(mutex_);
  server_time_json_.reset();
}

void NotificationStore::set_revoke_msg_ids(const std::vector<std::string>& ids) {
  // Built before the lock is taken. An empty ids gives "[]", which still appears in the answers,
  // unlike the absent field after clear_revoke_msg_ids().
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ",";
    text += all_digits(ids[i]) ? ids[i] : json_string_literal(ids[i]);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  revoke_json_ = text + "]";
}

void NotificationStore::set_revoke_msg_ids_text(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  revoke_json_ = json_string_literal(text);
}

void NotificationStore::clear_revoke_msg_ids() {
  std::lock_guard<std::mutex> lock(mutex_);
  revoke_json_.reset();
}

void NotificationStore::set_machine_no(const std::string& machine_no) {
  std::lock_guard<std::mutex> lock(mutex_);
  machine_no_ = machine_no;
}

std::string NotificationStore::machine_no() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return machine_no_;
}

void NotificationStore::set_rules(const std::vector<RuleElement>& rules) {
  std::vector<std::string> texts;
  for (const RuleElement& rule : rules) texts.push_back(rule.to_json());
  // set_rules_json() takes the mutex, so it must not be held here.
  set_rules_json(texts);
}

void NotificationStore::set_rules_json(const std::vector<std::string>& element_json) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_ = element_json;
}

ScriptedResponse NotificationStore::answer(const ReceivedRequest& request) {
  // A known path with another method falls through to the 404, for example a PUT to bind.
  // machine_no() locks for itself, so this branch runs without the mutex.
  if ((request.path == "/v1/qrn/token/bind" && request.method == "POST") ||
      (request.path == "/v1/qrn/token/unbind" && request.method == "PUT")) {
    return ScriptedResponse::json(
        200, "{\"code\":0,\"data\":{\"machine_no\":" + json_string_literal(machine_no()) + "}}");
  }
  if (request.path == "/v2/qrn/messages" && request.method == "GET") return answer_pull(request);
  if ((request.path == "/v1/qrn/rule/messages" || request.path == "/v2/qrn/rule/messages") &&
      request.method == "GET") {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string list = "[";
    for (std::size_t i = 0; i < rules_.size(); ++i) list += (i > 0 ? "," : "") + rules_[i];
    return ScriptedResponse::json(200, "{\"code\":0,\"data\":{\"list\":" + list + "]}}");
  }
  return ScriptedResponse::json(404, "{\"code\":404,\"msg\":\"no such path\"}");
}

ScriptedResponse NotificationStore::answer_pull(const ReceivedRequest& request) {
  // A zvid that is missing or not a number turns into 0, the device-wide queue.
  const int32_t zvid = static_cast<int32_t>(std::strtol(request.query_value("zvid").c_str(), nullptr, 10));
  // Held from the count to the erase, so two pulls at once cannot deliver the same queue entry.
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<std::string>& queue = queues_[zvid];
  // With 120 messages waiting and a page size of 50, three pulls deliver 50, 50 and 20 and
  // announce 70, 20 and 0 as remaining.
  const std::size_t count = std::min(page_size_, queue.size());
  std::string data = "{\"machine_no\":" + json_string_literal(machine_no_);
  data += ",\"remain_num\":" + std::to_string(queue.size() - count);
  if (server_time_json_) data += ",\"server_time\":" + *server_time_json_;
  if (revoke_json_) data += ",\"revoke_msg_ids\":" + *revoke_json_;
  data += ",\"list\":" + joined(queue, count) + "}";
  // Must follow joined(), which reads the same entries. The page leaves the queue when the answer
  // is built, not when it is sent, so a message lost on the way is not offered again.
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
  return ScriptedResponse::json(200, "{\"code\":0,\"data\":" + data + "}");
}

}  // namespace tarvik_test
