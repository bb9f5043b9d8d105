// A decimal-comma C locale on Windows, by the C runtime's locale names.
#include <clocale>

#include "tests/support/comma_locale.h"

namespace tarvik_test {

bool set_decimal_comma_c_locale(std::string&) {
  for (const char* name : {"German_Germany.1252", "German", "French_France.1252", "de-DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  }
  return false;
}

}  // namespace tarvik_test
