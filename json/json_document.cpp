// JsonDocument over the node layer. Child objects borrow nodes of the tree they were handed
// out from, so every operation that frees nodes first deletes the child objects that could
// still point at them.
#include "json/json_document.h"

#include "json/json_parser.h"
#include "json/json_printer.h"

#include <iterator>
#include <utility>

namespace jsondoc {

namespace {

// Reads, edits and walks a JSON tree through a focus node, which is the owned root when there is
// one and the borrowed node otherwise. Parse, or Add on an empty object, creates an owned tree;
// operator[] hands out cached child objects that borrow nodes inside the tree. Clear, Replace and
// Delete free nodes and drop this object's cache entries over them in the same call. NextKey keeps
// its place in key_cursor, which the operations that change the tree may also move.
constexpr char kParseError[] = "prase json string error at ";
constexpr char kNoData[] = "json data is null!";
constexpr char kNotObject[] = "not a json object! json array?";
constexpr char kNotArray[] = "not a json array! json object?";
constexpr char kKeyExists[] = "key exists!";

// Out-of-range doubles give the smallest value of the type rather than undefined behaviour.
int64_t double_to_int64(double value) {
  // 2^63 is exact as a double while INT64_MAX is not, so the upper test is strict. The negated
  // form also catches NaN, which fails both comparisons. So -2.7 gives -2 and 1e19 gives
  // INT64_MIN.
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (!(value >= -limit && value < limit)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

int32_t double_to_int32(double value) {
  constexpr double limit = 2147483648.0;  // 2^31
  if (!(value >= -limit && value < limit)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Deletes the entries of cache from first on, in ascending order.
template <typename Map>
void delete_from(Map& cache, typename Map::iterator first) {
  while (first != cache.end()) first = cache.erase(first);
}

}  // namespace

JsonDocument::JsonDocument() = default;

JsonDocument::JsonDocument(const std::string& text) { Parse(text); }

JsonDocument::JsonDocument(JsonNode* node) : borrowed_node(node), key_cursor(node) {}

JsonDocument::~JsonDocument() { Clear(); }

bool JsonDocument::focus_is(int32_t kind) const {
  const JsonNode* node = focus();
  return node != nullptr && json_kind(node) == kind;
}

bool JsonDocument::holds_text(const std::string& text) const {
  // Compares addresses, not contents: what matters is whether text is the very string that Parse
  // is about to overwrite or destroy.
  if (&text == &error_text) return true;
  for (const auto& entry : index_cache) {
    if (entry.second->holds_text(text)) return true;
  }
  for (const auto& entry : key_cache) {
    if (entry.second->holds_text(text)) return true;
  }
  return false;
}

bool JsonDocument::Parse(const std::string& text) {
  // Clearing deletes the child objects and the error text is rewritten below, so a text that
  // is one of those error texts is read from a copy.
  if (holds_text(text)) {
    const std::string copy(text);
    return Parse(copy);
  }
  Clear();
  owned_root = json_parse(text.c_str());
  key_cursor = owned_root;
  if (owned_root != nullptr) return true;
  error_text = kParseError;
  // The position points into text, so the message ends with the input from the failing byte on:
  // {"a":x} adds "x}". It is null when the root node could not be allocated.
  if (json_error_pos != nullptr) error_text += json_error_pos;
  return false;
}

void JsonDocument::Clear() {
  borrowed_node = nullptr;
  key_cursor = nullptr;
  if (owned_root != nullptr) {
    json_delete(owned_root);
    owned_root = nullptr;
  }
  // The child objects still hold pointers into the tree freed above, but deleting them never reads
  // through those pointers: a borrowed node is just set to null.
  delete_from(index_cache, index_cache.begin());
  delete_from(key_cache, key_cache.begin());
}

std::string JsonDocument::ToString() const {
  const JsonNode* node = focus();
  if (node == nullptr) return std::string();
  size_t length = 0;
  char* text = json_print_value(node, &length);
  if (text == nullptr) return std::string();
  std::string result(text, length);
  json_free(text);
  return result;
}

bool JsonDocument::Get(const std::string& key, int64_t& out) const {
  if (!focus_is(JSON_OBJECT)) return false;
  const JsonNode* member = json_get_object_item(focus(), key.c_str());
  if (member == nullptr) return false;
  switch (json_kind(member)) {
    case JSON_INT: out = member->int_value; return true;
    case JSON_DOUBLE: out = double_to_int64(member->double_value); return true;
    default: return false;
  }
}

bool JsonDocument::Get(const std::string& key, int32_t& out) const {
  if (!focus_is(JSON_OBJECT)) return false;
  const JsonNode* member = json_get_object_item(focus(), key.c_str());
  if (member == nullptr) return false;
  switch (json_kind(member)) {
    case JSON_INT:
      // Going through unsigned types keeps the low 32 bits: 4294967301, which is 2^32 + 5, gives
      // 5.
      out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(member->int_value)));
      return true;
    case JSON_DOUBLE: out = double_to_int32(member->double_value); return true;
    default: return false;
  }
}

bool JsonDocument::Get(const std::string& key, std::string& out) const {
  if (!focus_is(JSON_OBJECT)) return false;
  const JsonNode* member = json_get_object_item(focus(), key.c_str());
  if (member == nullptr || json_kind(member) != JSON_STRING || member->string_value == nullptr) {
    return false;
  }
  out = member->string_value;
  return true;
}

bool JsonDocument::Replace(const std::string& key, int64_t value) {
  JsonNode* node = focus();
  if (node == nullptr) {
    error_text = kNoData;
    return false;
  }
  if (json_kind(node) != JSON_OBJECT) {
    error_text = kNotObject;
    return false;
  }
  // Made before the tree or the cache is touched, so running out of memory here leaves both as
  // they were.
  JsonNode* item = json_create_int(value);
  if (item == nullptr) return false;

  JsonNode* member = json_get_object_item(node, key.c_str());
  // Drops the child cached under this exact spelling, even an empty one left by a lookup that
  // found nothing.
  key_cache.erase(key);
  if (member != nullptr) {
    // The cache is keyed by exact spelling while members match without regard to case, so "Name"
    // and "NAME" can be two child objects over one node.
    for (auto it = key_cache.begin(); it != key_cache.end();) {
      it = it->second->borrowed_node == member ? key_cache.erase(it) : std::next(it);
    }
  }
  if (member == nullptr) {
    json_delete(item);
    return false;
  }
  json_replace_item_in_object(node, key.c_str(), item);
  // The new member takes the old one's place, so a running key iteration goes on from it.
  if (key_cursor == member) key_cursor = item;
  return json_get_object_item(node, key.c_str()) != nullptr;
}

int32_t JsonDocument::GetArraySize() const {
  if (!focus_is(JSON_ARRAY)) return 0;
  int32_t count = 0;
  for (const JsonNode* child = focus()->first_child; child != nullptr; child = child->next_sibling) {
    ++count;
  }
  return count;
}

JsonDocument& JsonDocument::operator[](const std::string& key) {
  auto cached = key_cache.find(key);
  if (cached != key_cache.end()) return *cached->second;
  JsonNode* member = focus_is(JSON_OBJECT) ? json_get_object_item(focus(), key.c_str()) : nullptr;
  // A miss is cached too, as an empty child. The child lives on the heap, so the returned
  // reference holds while the map grows.
  auto child = std::make_unique<JsonDocument>(member);
  JsonDocument& result = *child;
  key_cache.emplace(key, std::move(child));
  return result;
}

JsonDocument& JsonDocument::operator[](uint32_t index) {
  auto cached = index_cache.find(index);
  if (cached != index_cache.end()) return *cached->second;
  JsonNode* element = nullptr;
  if (focus_is(JSON_ARRAY)) {
    element = focus()->first_child;
    for (uint32_t i = 0; element != nullptr && i < index; ++i) element = element->next_sibling;
  }
  auto child = std::make_unique<JsonDocument>(element);
  JsonDocument& result = *child;
  index_cache.emplace(index, std::move(child));
  return result;
}

bool JsonDocument::Add(const std::string& key, const std::string& value) {
  if (focus() == nullptr) {
    JsonNode* object = json_new_node();
    if (object == nullptr) {
      error_text = kNoData;
      return false;
    }
    // A new node is zero-filled and reads as JSON_FALSE, so without this the object check below
    // would refuse it.
    object->value_type = JSON_OBJECT;
    owned_root = object;
    key_cursor = object;
  }
  JsonNode* node = focus();
  if (json_kind(node) != JSON_OBJECT) {
    error_text = kNotObject;
    return false;
  }
  if (json_get_object_item(node, key.c_str()) != nullptr) {
    error_text = kKeyExists;
    return false;
  }
  JsonNode* item = json_create_string(value.c_str());
  if (item == nullptr) return false;
  json_add_item_to_object(node, key.c_str(), item);
  // If the key copy ran out of memory, the member was appended with a null key that no lookup
  // matches; looking it up detects that.
  if (json_get_object_item(node, key.c_str()) == nullptr) return false;
  // Restarts a running key iteration from the first member.
  key_cursor = node;
  return true;
}

bool JsonDocument::NextKey(std::string& key) {
  JsonNode* node = focus();
  if (node != nullptr && json_kind(node) == JSON_ARRAY) return false;
  // The cursor on the focus means before the first key, on a member means that one comes next, and
  // null means past the last. With keys a and b the calls give a, then b, then find null, rewind
  // and return false.
  if (key_cursor == nullptr) {
    key_cursor = node;
    return false;
  }
  JsonNode* member = key_cursor == node ? node->first_child : key_cursor;
  if (member == nullptr) return false;
  key = member->member_key != nullptr ? member->member_key : "";
  key_cursor = member->next_sibling;
  return true;
}

bool JsonDocument::Delete(int32_t index) {
  JsonNode* node = focus();
  if (node == nullptr) {
    error_text = kNoData;
    return false;
  }
  if (json_kind(node) != JSON_ARRAY) {
    error_text = kNotArray;
    return false;
  }
  // Detaching clears the sibling links; otherwise json_delete would free the elements after this
  // one too. An index past the end yields null, which json_delete ignores.
  JsonNode* removed = json_detach_item_from_array(node, index);
  json_delete(removed);
  // A negative index removes the first element, so the child objects from 0 on are stale.
  const uint32_t first_stale = index < 0 ? 0 : static_cast<uint32_t>(index);
  // Elements after the removed one move down a place, so their cached indexes no longer fit.
  // Deleting index 1 of three keeps child 0 and drops 1 and 2.
  delete_from(index_cache, index_cache.lower_bound(first_stale));
  return removed != nullptr;
}

}  // namespace jsondoc
