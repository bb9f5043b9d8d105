// Quoting a text as a JSON string value, for JSON text that callers assemble from fixed
// pieces and values (request bodies, event payloads). The escaping is the printer's: the
// quote and the backslash escaped, control bytes as short or \u escapes, every other byte
// (UTF-8 included) unchanged, so letters and digits come out as they are.
//
// Thread safety: no state and no lock.
#ifndef TARVIK_JSON_JSON_QUOTE_H
#define TARVIK_JSON_JSON_QUOTE_H

#include <string>

namespace jsondoc {

// text between double quotes, escaped as a JSON string requires. text is read up to its
// first NUL byte, as every text of the library is a C string. Throws std::bad_alloc when
// memory runs out.
std::string json_quote(const std::string& text);

}  // namespace jsondoc

#endif
