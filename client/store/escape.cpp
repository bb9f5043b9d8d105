// The stored form of texts (see escape.h).
//
// Each function reads its input once and builds the result by appending, so the work is
// linear in the text's length: replacing occurrences in place would move the rest of the text
// at every one of them, quadratic in a text made of escaped characters.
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
  std::string::size_type found = text.find(search);
  if (found == std::string::npos) return text;
  // Every occurrence found in the original text from the end of the one before is the one the
  // in-place rule finds: the replacement is never searched, and what follows it is unchanged.
  std::string result;
  result.reserve(text.size());
  std::string::size_type from = 0;
  do {
    result.append(text, from, found - from);
    result += replacement;
    from = found + search.size();
  } while ((found = text.find(search, from)) != std::string::npos);
  result.append(text, from, std::string::npos);
  return result;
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
