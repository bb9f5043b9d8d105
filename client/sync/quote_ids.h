// Quoting bare message ids in a pull response before it is parsed, so that an id the server
// sends as a JSON number reaches the record as the server's own characters, however long:
// parsed as a number, an id beyond 64 bits would wrap and could equal another message's id.
//
// Thread safety: a plain function without state.
#ifndef TARVIK_CLIENT_SYNC_QUOTE_IDS_H
#define TARVIK_CLIENT_SYNC_QUOTE_IDS_H

#include <string>

namespace Tarvik {

// The body with the value of every member named id that is a bare number put between
// quotation marks, at any depth, however many: the text from right after the member's colon
// (blanks before the number included) to the number's end. Nothing else changes: a value that
// is a string, an object, an array or a literal stays as it is, and so does a number not
// followed by the end of its value (a comma or a closing bracket, after blanks). Strings are
// skipped as JSON reads them, so a member name or a value inside a string is no member. One
// pass, linear in the body's length.
std::string quote_msg_ids(const std::string& body);

}  // namespace Tarvik

#endif
