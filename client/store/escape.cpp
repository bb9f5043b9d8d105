// The stored form of texts (see escape.h).
#include "client/store/escape.h"

namespace Tarvik {

namespace {
// The escape table, in its binding order: doubling the slash comes first, so the slashes
// that the later steps insert stay single.
struct Escape {
  const char* plain;
  const char* stored;
};
constexpr Escape kEscapes[] = {{"/", "//"}, {"[", "/["}, {"]", "/]"}, {"%", "/%"},
                               {"&", "/&"}, {"_", "/_"}, {"(", "/("}, {")", "/)"}};
}  // namespace

std::string replace_all(std::string text, std::string search, std::string replacement) {
  if (search.empty()) return text;
  std::string::size_type position = 0;
  while ((position = text.find(search, position)) != std::string::npos) {
    text.replace(position, search.size(), replacement);
    position += replacement.size();
  }
  return text;
}

std::string sql_escape(const char* text) {
  if (text == nullptr) return "";
  std::string result = text;
  for (const Escape& e : kEscapes) result = replace_all(std::move(result), e.plain, e.stored);
  return result;
}

std::string sql_unescape(const char* stored) {
  if (stored == nullptr) return "";
  std::string result = stored;
  for (const Escape& e : kEscapes) result = replace_all(std::move(result), e.stored, e.plain);
  return result;
}

}  // namespace Tarvik
