// Allocation hooks and node operations of the JSON node tree. Containers hold their children
// in a doubly linked chain without a count, so every positional operation walks the chain.
#include "json/json_node.h"

#include <cstdlib>
#include <cstring>

namespace jsondoc {

// Allocates, frees, searches and relinks JSON nodes. A container points at its first child and
// siblings are linked both ways, so appending, detaching and replacing patch those links by hand,
// and replacing by key comes down to replacing by position. Because json_delete follows
// next_sibling, a node taken from a chain must have its links cleared before it is freed alone.
void* json_malloc(size_t size) { return std::malloc(size); }
void json_free(void* pointer) { std::free(pointer); }

JsonNode* json_new_node() {
  void* memory = json_malloc(sizeof(JsonNode));
  if (memory == nullptr) return nullptr;
  // Zero bytes give null links and strings, so json_delete can take a node that is only partly
  // filled.
  std::memset(memory, 0, sizeof(JsonNode));
  return static_cast<JsonNode*>(memory);
}

char* json_strdup(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(json_malloc(size));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, size);
  return copy;
}

void json_delete(JsonNode* node) {
  // Siblings are freed in a loop and children by recursion, so stack use follows the nesting
  // depth, not the length of a chain.
  while (node != nullptr) {
    JsonNode* next = node->next_sibling;
    if ((node->value_type & JSON_REFERENCE) == 0) {
      json_delete(node->first_child);
      json_free(node->string_value);
    }
    // Freed even under JSON_REFERENCE: the flag covers first_child and string_value, while the key
    // is the node's own.
    json_free(node->member_key);
    json_free(node);
    node = next;
  }
}

namespace {

// Folds ASCII A-Z only: the host may have changed the locale, which would change tolower.
unsigned char fold(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The element at index by the position walk; null past the end, the first for index <= 0.
JsonNode* walk_to(const JsonNode* container, int32_t index) {
  JsonNode* node = container->first_child;
  while (node != nullptr && index > 0) {
    node = node->next_sibling;
    --index;
  }
  return node;
}

}  // namespace

int32_t json_strcasecmp(const char* a, const char* b) {
  // This is why a member with a null key never matches a key text.
  if (a == nullptr) return b == nullptr ? 0 : 1;
  if (b == nullptr) return 1;
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    unsigned char fx = fold(*x);
    unsigned char fy = fold(*y);
    // The closing NUL takes part, so a shorter text sorts first: "ab" against "abc" gives 0 - 99 =
    // -99.
    if (fx != fy) return static_cast<int32_t>(fx) - static_cast<int32_t>(fy);
    if (fx == 0) return 0;
  }
}

JsonNode* json_get_object_item(const JsonNode* object, const char* key) {
  JsonNode* member = object->first_child;
  while (member != nullptr && json_strcasecmp(member->member_key, key) != 0) {
    member = member->next_sibling;
  }
  return member;
}

void json_add_item_to_object(JsonNode* object, const char* key, JsonNode* item) {
  if (item == nullptr) return;
  json_free(item->member_key);
  item->member_key = json_strdup(key);
  JsonNode* last = object->first_child;
  if (last == nullptr) {
    object->first_child = item;
    return;
  }
  while (last->next_sibling != nullptr) last = last->next_sibling;
  last->next_sibling = item;
  item->prev_sibling = last;
}

JsonNode* json_detach_item_from_array(JsonNode* array, int32_t index) {
  JsonNode* node = walk_to(array, index);
  if (node == nullptr) return nullptr;
  if (node->prev_sibling != nullptr) node->prev_sibling->next_sibling = node->next_sibling;
  if (node->next_sibling != nullptr) node->next_sibling->prev_sibling = node->prev_sibling;
  if (array->first_child == node) array->first_child = node->next_sibling;
  node->next_sibling = nullptr;
  node->prev_sibling = nullptr;
  return node;
}

void json_replace_item_in_array(JsonNode* array, int32_t index, JsonNode* item) {
  JsonNode* old = walk_to(array, index);
  if (old == nullptr || item == nullptr) return;
  item->next_sibling = old->next_sibling;
  item->prev_sibling = old->prev_sibling;
  if (item->next_sibling != nullptr) item->next_sibling->prev_sibling = item;
  if (array->first_child == old) {
    array->first_child = item;
  } else {
    // old is not the first child here, so it has a previous sibling, and item has already taken
    // over that link.
    item->prev_sibling->next_sibling = item;
  }
  // With next_sibling still set, json_delete would go on to free the rest of the container.
  old->next_sibling = nullptr;
  old->prev_sibling = nullptr;
  json_delete(old);
}

void json_replace_item_in_object(JsonNode* object, const char* key, JsonNode* item) {
  if (item == nullptr) return;
  int32_t index = 0;
  JsonNode* member = object->first_child;
  // Counts the position along with the search; a match on the second member leaves index at 1,
  // which the positional replace then walks to.
  while (member != nullptr && json_strcasecmp(member->member_key, key) != 0) {
    member = member->next_sibling;
    ++index;
  }
  if (member == nullptr) return;
  json_free(item->member_key);
  // Copied before the old member is freed, so key may point at that member's own key text.
  item->member_key = json_strdup(key);
  json_replace_item_in_array(object, index, item);
}

JsonNode* json_create_int(int64_t value) {
  JsonNode* node = json_new_node();
  if (node == nullptr) return nullptr;
  node->value_type = JSON_INT;
  node->int_value = value;
  // The double may round, as 2^53 + 1 becomes 2^53; int_value stays exact.
  node->double_value = static_cast<double>(value);
  node->number_sign = -1;
  return node;
}

JsonNode* json_create_string(const char* text) {
  JsonNode* node = json_new_node();
  if (node == nullptr) return nullptr;
  node->string_value = json_strdup(text);
  if (node->string_value == nullptr) {
    // Nothing else is attached yet, so freeing the bare node is enough.
    json_free(node);
    return nullptr;
  }
  node->value_type = JSON_STRING;
  return node;
}

}  // namespace jsondoc
