// Allocation hooks and node operations of the JSON node tree.
#include "json/json_node.h"

#include <cstdlib>

namespace jsondoc {

void* json_malloc(size_t size) { return std::malloc(size); }
void json_free(void* pointer) { std::free(pointer); }

}  // namespace jsondoc
