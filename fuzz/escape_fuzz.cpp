// Fuzz target of the stored form of texts: reading any stored text back must not crash, and
// every text must come back unchanged from its stored form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/store/escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The texts are C strings: everything after a NUL is no part of them.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = input.substr(0, input.find('\0'));

  Tarvik::sql_unescape(text);
  const std::string stored = Tarvik::sql_escape(text);
  if (Tarvik::sql_unescape(stored) != text) {
    std::fprintf(stderr, "stored form [%s] does not give back [%s]\n", stored.c_str(), text.c_str());
    std::abort();
  }
  return 0;
}
