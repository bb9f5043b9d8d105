// Usage events: the ids of one operation go to the host's VireonDelegate as event
// "ktq_p_s_m" in batches of 50 and a remainder, each payload a JSON object {"ids":"a,b,c"}.
// Each batch goes to the delegate set at the moment it is sent (report_event), so that a
// delegate the host has replaced or cleared is not called again.
//
// Thread safety: an EventIdBatch belongs to one operation on one thread. The delegate is
// called with no library lock held, so it may call the library.
#ifndef TARVIK_CLIENT_CORE_EVENT_BATCH_H
#define TARVIK_CLIENT_CORE_EVENT_BATCH_H

#include <cstdint>
#include <string>

#include "tarvik/tarvik.h"

namespace Tarvik {

// The payload {"ids":"<ids>"} with ids escaped as a JSON string.
std::string make_ids_payload(const std::string& ids);

class EventIdBatch {
 public:
  // Ids are collected only when delegate, the one set as the operation begins, is not null.
  // rest_line may hold one "%s", filled with the ids of the remainder.
  EventIdBatch(VireonDelegate delegate, std::string action, std::string full_line,
               std::string rest_line);
  EventIdBatch(const EventIdBatch&) = delete;
  EventIdBatch& operator=(const EventIdBatch&) = delete;

  // Adds one id; sends a batch when it is the fiftieth since the last send.
  void add(const std::string& id);
  // Sends what is left; called once, after the caller's loop.
  void flush();

 private:
  void send();

  bool collecting_;
  std::string action_;
  std::string id_text_;
  int32_t id_count_ = 0;
  std::string full_line_;
  std::string rest_line_;
};

}  // namespace Tarvik

#endif
