// Quoting bare message ids in a pull response before it is parsed, so that an id the server
// sends as a long JSON number reaches the record as the server's own characters.
//
// Thread safety: plain functions without state.
#ifndef TARVIK_CLIENT_SYNC_QUOTE_IDS_H
#define TARVIK_CLIENT_SYNC_QUOTE_IDS_H

#include <cstdint>
#include <string>

namespace Tarvik {

// Finds the first member named id in text. When its value is already a string: returns the
// position after the opening quotation mark, text unchanged. When the value is bare, ends at
// the nearer of a comma-and-quotation-mark or a right brace, and is 5 to 30 characters long:
// puts quotation marks around it and returns the position (before the insertion) where it
// ended. Otherwise -1, text unchanged.
int32_t quote_first_id(std::string& text);

// The body with the bare id values quoted, member by member from the start, stopping at the
// first one quote_first_id refuses and after at most 999 members named id.
std::string quote_msg_ids(const std::string& body);

}  // namespace Tarvik

#endif
