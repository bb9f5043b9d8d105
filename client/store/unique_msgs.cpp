// One record per message id. A message can be stored twice, once device-wide (user id 0)
// and once for the bound user; the host is shown the user's copy, which carries that user's
// read state.
#include "client/store/unique_msgs.h"

#include <map>
#include <string>
#include <utility>

namespace Tarvik {

namespace {

bool is_user_copy(const NotificationRecord& record) {
  const std::string& zvid = value_or_empty(record, "zvid");
  return !zvid.empty() && zvid != "0";
}

}  // namespace

void unique_msgs_by_nid(NotificationList& records) {
  // std::string orders by unsigned byte values, a prefix before its extensions.
  std::map<std::string, NotificationRecord> by_nid;
  for (NotificationRecord& record : records) {
    const std::string nid = value_or_empty(record, "nid");
    const auto it = by_nid.find(nid);
    if (it == by_nid.end()) {
      by_nid.emplace(nid, std::move(record));
    } else if (!is_user_copy(it->second)) {
      it->second = std::move(record);
    }
  }
  records.clear();
  for (auto& entry : by_nid) records.push_back(std::move(entry.second));
}

}  // namespace Tarvik
