// The decimal-comma locales of a test.
#include "tests/support/comma_locale.h"

#include <clocale>
#include <filesystem>
#include <system_error>

namespace tarvik_test {

// Saves the C and global C++ locales before changing them; the destructor puts both back and
// deletes the folder, if one was built.
CommaLocale::CommaLocale() {
  saved_ = std::setlocale(LC_ALL, nullptr);
  c_locale_set_ = set_decimal_comma_c_locale(built_);
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  saved_global_ = std::locale::global(std::locale(std::locale::classic(), new Comma));
}

CommaLocale::~CommaLocale() {
  std::locale::global(saved_global_);
  // Follows the C++ restore, because making a named C++ locale global sets the C locale too.
  std::setlocale(LC_ALL, saved_.c_str());
  if (!built_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(built_, ignored);
  }
}

}  // namespace tarvik_test
