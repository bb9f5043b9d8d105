// Fuzz target of the conversions between JSON text and flat records: no text may crash or
// leak, and the JSON made of any record read from a text must read back to the same keys.
// Keys equal but for case collapse into one (the first in key order), as the document finds
// members case-insensitively.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "client/store/record_json.h"

namespace {

using Tarvik::NotificationList;
using Tarvik::NotificationRecord;

std::string folded(const std::string& key) {
  std::string lower = key;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

[[noreturn]] void fail(const char* what, const std::string& key, const std::string& json) {
  std::fprintf(stderr, "%s: key [%s] in [%s]\n", what, key.c_str(), json.c_str());
  std::abort();
}

void check_round_trip(const NotificationRecord& record) {
  const std::string json = Tarvik::map_to_json(record);
  if (record.empty()) {
    if (!json.empty()) fail("an empty record gave JSON", "", json);
    return;
  }
  NotificationRecord again;
  Tarvik::json_to_map(json, again);

  // The keys that survive: the first of each case-insensitive group, in key order; a key
  // whose group has more than one member may carry the value of another of the group.
  std::set<std::string> groups_seen;
  std::set<std::string> shared_groups;
  NotificationRecord expected;
  for (const auto& entry : record) {
    if (!groups_seen.insert(folded(entry.first)).second) {
      shared_groups.insert(folded(entry.first));
      continue;
    }
    expected.insert(entry);
  }
  if (again.size() != expected.size()) fail("the key count changed", "", json);
  for (const auto& entry : expected) {
    const std::string* value = Tarvik::find_value(again, entry.first);
    if (value == nullptr) fail("a key was lost", entry.first, json);
    if (shared_groups.count(folded(entry.first)) == 0 && *value != entry.second) {
      fail("a value changed", entry.first, json);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  NotificationRecord record;
  Tarvik::json_to_map(text, record);
  check_round_trip(record);

  NotificationList records;
  Tarvik::json_array_to_maps(text, records);
  for (const NotificationRecord& each : records) check_round_trip(each);
  return 0;
}
