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

}  // namespace jsondoc

#endif
