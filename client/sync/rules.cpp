// Rule expiry and time rewriting. The server gives each rule's times relative to its
// template's creation time; the host gets them absolute, and never a rule that has expired
// by the server's own clock (the last server time of a pull), since the device clock may be
// wrong.
#include "client/sync/rules.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "json/json_document.h"

namespace Tarvik {

namespace {

int64_t last_server_time() {
  std::lock_guard<std::mutex> lock(config_mutex);
  return sdk_ctx.last_server_time;
}

// Sums wrap like the server's 64-bit arithmetic instead of overflowing.
int64_t wrapping_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

std::string process_rule_msgs(const std::string& data) {
  jsondoc::JsonDocument doc;
  if (!doc.Parse(data)) return std::string();
  jsondoc::JsonDocument& list = doc["list"];
  // The size is read afresh on every pass: a removal moves the next element to index i.
  int32_t i = 0;
  while (i < list.GetArraySize()) {
    jsondoc::JsonDocument& element = list[static_cast<uint32_t>(i)];
    jsondoc::JsonDocument& tmpl = element["template"];
    int64_t create_time = 0;
    int64_t expire_time = 0;
    int64_t sticky_expire = 0;
    tmpl.Get("create_time", create_time);
    tmpl.Get("expire_time", expire_time);
    tmpl.Get("sticky_expire", sticky_expire);
    const int64_t expires_at = wrapping_add(create_time, expire_time);
    const int64_t server_time = last_server_time();
    if (server_time != 0 && expires_at <= server_time) {
      int32_t rid = 0;
      element.Get("rid", rid);
      log_info("delete expire rule msg rid=[%d]", rid);
      list.Delete(i);
      continue;
    }
    tmpl.Replace("expire_time", expires_at);
    tmpl.Replace("sticky_expire", sticky_expire > 0 ? wrapping_add(sticky_expire, create_time) : sticky_expire);
    ++i;
  }
  return doc.ToString();
}

std::string get_rule_ids(const std::string& rules) {
  std::string ids;
  jsondoc::JsonDocument doc(rules);
  jsondoc::JsonDocument& list = doc["list"];
  const int32_t size = list.GetArraySize();
  for (int32_t i = 0; i < size; ++i) {
    int64_t rid = 0;
    list[static_cast<uint32_t>(i)].Get("rid", rid);
    if (rid == 0) continue;
    if (!ids.empty()) ids += ",";
    // Listed as the expiry line prints a rid: its low 32 bits, signed.
    ids += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rid))));
  }
  return ids;
}

}  // namespace Tarvik
