// The stored form of texts as earlier releases made and read it: every occurrence replaced in
// place, one pass of the escape table after the other. Slow on texts full of escaped
// characters (each replacement moves the rest of the text), but the definition of the stored
// form: the store's tests compare the library against it, and the benchmarks time it.
//
// Thread safety: plain functions without state.
#ifndef TARVIK_TESTS_SUPPORT_EARLIER_ESCAPING_H
#define TARVIK_TESTS_SUPPORT_EARLIER_ESCAPING_H

#include <string>
#include <utility>

namespace tarvik_test::earlier_escaping {

inline std::string replace_all(std::string text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  std::string::size_type position = 0;
  while ((position = text.find(search, position)) != std::string::npos) {
    text.replace(position, search.size(), replacement);
    position += replacement.size();
  }
  return text;
}

inline constexpr const char* kTable[][2] = {{"/", "//"}, {"[", "/["}, {"]", "/]"}, {"%", "/%"},
                                            {"&", "/&"}, {"_", "/_"}, {"(", "/("}, {")", "/)"}};

inline std::string sql_escape(std::string text) {
  for (const auto& row : kTable) text = replace_all(std::move(text), row[0], row[1]);
  return text;
}

inline std::string sql_unescape(std::string stored) {
  for (const auto& row : kTable) stored = replace_all(std::move(stored), row[1], row[0]);
  return stored;
}

}  // namespace tarvik_test::earlier_escaping

#endif
