// Conversions between JSON text and the client's flat records, all through JsonDocument.
// A member that is no JSON string travels as its compact JSON text, which json_to_map can
// read again.
#include "client/store/record_json.h"

#include "json/json_document.h"

namespace Tarvik {

const std::string* find_value(const NotificationRecord& record, const std::string& key) {
  const auto found = record.find(key);
  return found == record.end() ? nullptr : &found->second;
}

const std::string& value_or_empty(const NotificationRecord& record, const std::string& key) {
  static const std::string empty;
  const std::string* value = find_value(record, key);
  return value != nullptr ? *value : empty;
}

void split_str(const std::string& text, std::list<std::string>& pieces, const std::string& delimiter) {
  pieces.clear();
  if (delimiter.empty()) return;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type found = text.find(delimiter, start);
    if (found == std::string::npos) {
      pieces.push_back(text.substr(start));
      return;
    }
    if (found > start) pieces.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
}

std::string map_to_json(const NotificationRecord& record) {
  jsondoc::JsonDocument object;
  // Add refuses a key equal to an earlier one but for case: the one sorting first wins.
  for (const auto& entry : record) object.Add(entry.first, entry.second);
  return object.ToString();
}

void json_to_map(const std::string& json, NotificationRecord& record) {
  record.clear();
  jsondoc::JsonDocument object(json);
  std::string key;
  while (object.NextKey(key)) {
    std::string value;
    if (!object.Get(key, value)) value = object[key].ToString();
    record.emplace(key, value);
  }
}

void json_array_to_maps(const std::string& json, NotificationList& records) {
  records.clear();
  jsondoc::JsonDocument array(json);
  const int32_t size = array.GetArraySize();
  for (int32_t i = 0; i < size; ++i) {
    NotificationRecord record;
    json_to_map(array[static_cast<uint32_t>(i)].ToString(), record);
    records.push_back(record);
  }
}

}  // namespace Tarvik
