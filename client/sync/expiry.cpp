// Expiry and revocation of stored messages.
#include "client/sync/expiry.h"

#include <list>
#include <mutex>

#include "client/core/logger.h"
#include "client/core/number_text.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/store/messages.h"
#include "client/store/record_json.h"

namespace Tarvik {

namespace {
std::string bound_zvid_text() { return std::to_string(SdkContext::get_zvid()); }

// The text between the first "[" and the first "]" when that "]" follows the "[".
std::string strip_brackets(const std::string& text) {
  const std::string::size_type open = text.find('[');
  const std::string::size_type close = text.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return text;
  return text.substr(open + 1, close - open - 1);
}
}  // namespace

bool process_expired_msg(const std::string& server_time) {
  bool changed = false;
  if (!server_time.empty()) {
    const int64_t time = read_int64(server_time);
    {
      std::lock_guard<std::mutex> lock(config_mutex);
      sdk_ctx.last_server_time = time;
    }
    const std::string zvid = bound_zvid_text();
    // Both counts are taken before their statement runs: they tell what it is about to
    // change for the host's user and the device.
    const int32_t sticky_ended = count_expired_msgs(zvid, true, time);
    cancel_sticky_expire_msg(time);
    const int32_t expired = count_expired_msgs(zvid, false, time);
    delete_expire_msg(time);
    changed = sticky_ended > 0 || expired > 0;
  }
  log_info("process expired msg, time=[%s], ret=[%d].", server_time.c_str(), changed ? 1 : 0);
  return changed;
}

bool process_revoke_msg_ids(const std::string& revoke_ids) {
  const std::string zvid = bound_zvid_text();
  std::list<std::string> ids;
  split_str(strip_brackets(revoke_ids), ids, ",");
  bool changed = false;
  size_t done = 0;
  for (const std::string& id : ids) {
    // Each id is a statement of its own: a long list must not hold up a stop.
    if (done > 0 && stop_requested()) {
      log_info("process revoke msg ids, stop requested, %d ids not taken.", static_cast<int>(ids.size() - done));
      break;
    }
    ++done;
    bool found = has_msg(id, zvid);
    if (!found && zvid != "0") found = has_msg(id, "0");
    const int32_t deleted = delete_msg(id, "0");
    if (found && deleted == RET_OK) changed = true;
  }
  log_info("process revoke msg ids=%s, ret=[%d].", revoke_ids.c_str(), changed ? 1 : 0);
  return changed;
}

}  // namespace Tarvik
