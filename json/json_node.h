// The node tree of the JSON document library: the JsonNode record of which every JSON tree
// is built, the allocation hooks through which all of the library's memory passes, and the
// small operations that create, free, look up, append, detach and replace nodes.
//
// Integers are held exactly in 64 bits with a sign flag (number_sign) that says whether the
// bits print as a signed or an unsigned number.
//
// Thread safety: no state and no lock; a tree is used by one thread at a time.
#ifndef TARVIK_JSON_JSON_NODE_H
#define TARVIK_JSON_JSON_NODE_H

#include <cstddef>
#include <cstdint>

namespace jsondoc {

enum JsonKind : int32_t {
  JSON_FALSE = 0,
  JSON_TRUE = 1,
  JSON_NULL = 2,
  JSON_INT = 3,
  JSON_DOUBLE = 4,
  JSON_STRING = 5,
  JSON_ARRAY = 6,
  JSON_OBJECT = 7,
};

// Flag bit of value_type: first_child and string_value belong to another tree.
constexpr int32_t JSON_REFERENCE = 0x100;

struct JsonNode {
  JsonNode* next_sibling;
  JsonNode* prev_sibling;
  JsonNode* first_child;
  int32_t value_type;
  char* string_value;
  int64_t int_value;
  double double_value;
  int32_t number_sign;
  char* member_key;
};

// The allocation hooks: malloc and free of the C library.
void* json_malloc(size_t size);
void json_free(void* pointer);

// The kind code of a node: value_type without the JSON_REFERENCE flag.
// REQUIRES: node is not null.
inline int32_t json_kind(const JsonNode* node) { return node->value_type & ~JSON_REFERENCE; }

// A new zero-filled node (reads as JSON_FALSE), owned by the caller; null when memory runs out.
JsonNode* json_new_node();

// A copy of text made through json_malloc, owned by the caller; null when memory runs out.
// REQUIRES: text is not null.
char* json_strdup(const char* text);

// Frees node and every node after it through next_sibling, each with its child chain, its
// string_value (both left alone under JSON_REFERENCE) and its member_key. Null does nothing.
// REQUIRES: node is a root or a detached node.
void json_delete(JsonNode* node);

// Compares two texts with the ASCII capitals A-Z folded to a-z and every other byte exact:
// 0 when equal. Two nulls are equal; one null against a text gives 1.
int32_t json_strcasecmp(const char* a, const char* b);

// The first member of object whose key equals key by json_strcasecmp, or null. The node
// stays owned by the object. The kind of object is not checked.
JsonNode* json_get_object_item(const JsonNode* object, const char* key);

// Appends item as the last member of object under a copy of key (any old key of the item is
// freed); the object takes ownership. A null item does nothing. When the key copy fails the
// member is kept with a null key, which no lookup matches.
void json_add_item_to_object(JsonNode* object, const char* key, JsonNode* item);

// Takes the element at index out of the chain (a negative index takes the first) and gives
// it to the caller with its sibling links cleared; null when the index is not below the
// element count. Counts positions only, so it serves object members too.
JsonNode* json_detach_item_from_array(JsonNode* array, int32_t index);

// Puts item in the place of the element at index (counted as by json_detach_item_from_array)
// and frees the old element; the container takes ownership of item. When there is no such
// element nothing changes and item stays the caller's.
void json_replace_item_in_array(JsonNode* array, int32_t index, JsonNode* item);

// Puts item in the place of the first member matching key by json_strcasecmp, under a copy
// of key as spelled here, and frees the old member. When no member matches nothing changes
// and item stays the caller's. REQUIRES: item has no member_key.
void json_replace_item_in_object(JsonNode* object, const char* key, JsonNode* item);

// A new JSON_INT node that prints signed (number_sign -1); null when memory runs out.
JsonNode* json_create_int(int64_t value);

// A new JSON_STRING node holding a copy of text; null when memory runs out.
// REQUIRES: text is not null.
JsonNode* json_create_string(const char* text);

}  // namespace jsondoc

#endif
