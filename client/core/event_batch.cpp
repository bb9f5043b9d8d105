// Usage events to the host's VireonDelegate, in batches of 50 ids.
#include "client/core/event_batch.h"

#include <utility>

#include "client/core/host_callbacks.h"
#include "client/core/logger.h"
#include "json/json_quote.h"

namespace Tarvik {

namespace {
constexpr int32_t kBatchSize = 50;
}  // namespace

std::string make_ids_payload(const std::string& ids) {
  // Assembled from fixed pieces; the ids are escaped so that a quote in one still gives a
  // valid object.
  return "{\"ids\":" + jsondoc::json_quote(ids) + "}";
}

EventIdBatch::EventIdBatch(VireonDelegate delegate, std::string action, std::string full_line,
                           std::string rest_line)
    : collecting_(delegate != nullptr),
      action_(std::move(action)),
      full_line_(std::move(full_line)),
      rest_line_(std::move(rest_line)) {}

void EventIdBatch::add(const std::string& id) {
  if (!collecting_) return;
  if (!id_text_.empty()) id_text_ += ",";
  id_text_ += id;
  if (++id_count_ < kBatchSize) return;
  log_info("%s", full_line_.c_str());
  send();
}

void EventIdBatch::flush() {
  if (id_text_.empty()) return;
  if (rest_line_.find("%s") != std::string::npos) {
    // rest_line is one of the library's own fixed texts with a single "%s".
    const std::string::size_type at = rest_line_.find("%s");
    log_info("%s", (rest_line_.substr(0, at) + id_text_ + rest_line_.substr(at + 2)).c_str());
  } else {
    log_info("%s", rest_line_.c_str());
  }
  send();
}

void EventIdBatch::send() {
  report_event(action_.c_str(), make_ids_payload(id_text_));
  id_text_.clear();
  id_count_ = 0;
}

}  // namespace Tarvik
