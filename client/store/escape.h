// The stored form of texts: the store keeps the free texts of messages and of the token
// row with "/" as escape character: every "/" doubled, and each of "[", "]", "%", "&", "_",
// "(" and ")" preceded by "/". The form is part of the database file format.
//
// All three functions take time linear in the text's length, whatever it holds.
//
// Thread safety: plain functions without state.
#ifndef TARVIK_CLIENT_STORE_ESCAPE_H
#define TARVIK_CLIENT_STORE_ESCAPE_H

#include <string>

namespace Tarvik {

// text with every occurrence of search replaced, from the left, never searching inserted
// text again. An empty search text leaves the text unchanged.
std::string replace_all(std::string text, std::string search, std::string replacement);

// The stored form of text; null gives the empty text.
std::string sql_escape(const char* text);
// The text a stored form stands for; null (a NULL column) gives the empty text.
// sql_unescape(sql_escape(t)) == t for every t.
std::string sql_unescape(const char* stored);

inline std::string sql_escape(const std::string& text) { return sql_escape(text.c_str()); }
inline std::string sql_unescape(const std::string& stored) { return sql_unescape(stored.c_str()); }

}  // namespace Tarvik

#endif
