// The JSON parser: a lenient recursive-descent reader that turns a NUL-terminated text into a
// tree of JsonNode records. It looks at nothing after the root value, takes leading zeros,
// lets a string end at the end of the text, reads integers exactly into 64 bits (modulo 2^64)
// and refuses nesting deeper than json_max_depth containers.
//
// Thread safety: the only state is json_error_pos, one per thread; trees and texts belong to
// the calling thread.
#ifndef TARVIK_JSON_JSON_PARSER_H
#define TARVIK_JSON_JSON_PARSER_H

#include "json/json_node.h"

namespace jsondoc {

// Where the calling thread's last failed parse stopped, pointing into its text; null when no
// position was recorded (a null text, memory exhausted). Valid only while that text lives.
extern thread_local const char* json_error_pos;

// The deepest nesting of arrays and objects that parses; one more level fails at its bracket.
constexpr int json_max_depth = 512;

// The tree of the value at the start of text (after whitespace), owned by the caller and
// freed with json_delete; null on failure, with json_error_pos set where the text could not
// be read. A null text gives null without a position.
JsonNode* json_parse(const char* text);

// The readers: each fills node from the value at position and gives the position just after
// it, or null on failure. depth is the number of containers already open around the value.
// REQUIRES: node is a fresh node owned by the caller, who frees it also on failure.
const char* json_parse_value(JsonNode* node, const char* position, int depth = 0);
const char* json_parse_number(JsonNode* node, const char* position);
const char* json_parse_string(JsonNode* node, const char* position);
const char* json_parse_array(JsonNode* node, const char* position, int depth = 0);
const char* json_parse_object(JsonNode* node, const char* position, int depth = 0);

}  // namespace jsondoc

#endif
