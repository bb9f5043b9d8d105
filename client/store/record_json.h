// Conversions between JSON text and the client's flat records: a NotificationRecord is an
// ordered map from a column name to a text; a member that is no JSON string is carried as
// its compact JSON text. All JSON work goes through jsondoc::JsonDocument.
//
// Thread safety: no state; every JsonDocument is a local of the call.
#ifndef TARVIK_CLIENT_STORE_RECORD_JSON_H
#define TARVIK_CLIENT_STORE_RECORD_JSON_H

#include <list>
#include <map>
#include <string>

namespace Tarvik {

using NotificationRecord = std::map<std::string, std::string>;
using NotificationList = std::list<NotificationRecord>;

// The text under key, or null when the record lacks it.
const std::string* find_value(const NotificationRecord& record, const std::string& key);
// The text under key, or an empty text when the record lacks it.
const std::string& value_or_empty(const NotificationRecord& record, const std::string& key);

// Cuts text at every occurrence of delimiter; empty pieces are dropped. An empty delimiter
// gives no piece. The list is emptied first.
void split_str(const std::string& text, std::list<std::string>& pieces, const std::string& delimiter);

// The record as a compact JSON object of string members in key order; "" for an empty record.
std::string map_to_json(const NotificationRecord& record);

// The members of a JSON object text: a string member as its text, any other as its compact
// JSON text. Anything but an object gives an empty map. The map is emptied first.
void json_to_map(const std::string& json, NotificationRecord& record);

// One record per element of a JSON array text (an element that is no object gives an empty
// record); anything but an array gives an empty list. The list is emptied first.
void json_array_to_maps(const std::string& json, NotificationList& records);

}  // namespace Tarvik

#endif
