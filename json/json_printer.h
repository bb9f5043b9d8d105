// The JSON printer: turns a node and everything below it into compact JSON text, without a
// blank or line break anywhere. An integer prints as the signed or the unsigned decimal form
// of its 64 bits according to number_sign; a double prints in fixed notation with six
// decimals, and one that is infinite or not a number prints as null, so every text the
// printer gives parses again. Numbers print the same whatever the host's locale.
//
// Thread safety: no state and no lock; the node is read, never changed.
#ifndef TARVIK_JSON_JSON_PRINTER_H
#define TARVIK_JSON_JSON_PRINTER_H

#include "json/json_node.h"

namespace jsondoc {

// The compact text of node and everything below it, allocated through json_malloc and owned
// by the caller (release with json_free). Null when node is null, when a kind code below it
// is none of the eight, or when memory runs out. When length is given, it receives the
// text's length on success.
char* json_print_value(const JsonNode* node, size_t* length = nullptr);

// text as a quoted JSON string, owned by the caller; null when memory runs out. A null text
// gives an empty text (no quotes).
char* json_print_string(const char* text);

// The text of an array or object node, as json_print_value gives it.
char* json_print_array(const JsonNode* node);
char* json_print_object(const JsonNode* node);

}  // namespace jsondoc

#endif
