// A decimal-comma C locale on Linux: an installed one, else one built with localedef when it
// can be.
#include <stdlib.h>

#include <clocale>
#include <cstdlib>

#include "tests/support/comma_locale.h"
#include "tests/support/environment.h"

namespace tarvik_test {

bool set_decimal_comma_c_locale(std::string& built_folder) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "nl_NL.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  }
  char folder[] = "/tmp/tarvik-locale-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return false;
  built_folder = folder;
  const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
  // localedef may exit non-zero over mere warnings; whether setlocale succeeds decides.
  if (std::system(command.c_str()) == -1) return false;
  set_environment("LOCPATH", folder);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

}  // namespace tarvik_test
