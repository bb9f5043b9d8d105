// Switches the C locale to one with a decimal comma for the object's lifetime, and the global
// C++ locale as well, so that tests can show that number texts do not follow the host's
// locale. Which C locales exist is the platform's affair (comma_locale_posix.cpp,
// comma_locale_windows.cpp); when none can be set, only the C++ locale changes.
//
// Thread safety: changes process-wide locales; use it while no other thread formats numbers.
#ifndef TARVIK_TESTS_SUPPORT_COMMA_LOCALE_H
#define TARVIK_TESTS_SUPPORT_COMMA_LOCALE_H

#include <locale>
#include <string>

namespace tarvik_test {

class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // True when the C locale uses a decimal comma now.
  bool c_locale_set() const { return c_locale_set_; }

 private:
  std::string saved_;
  std::string built_;  // a folder of locale files made for the test, removed at the end
  std::locale saved_global_;
  bool c_locale_set_ = false;
};

// Sets a C locale with a decimal comma; true on success. A folder it had to make for the
// purpose goes to built_folder. Platform part of CommaLocale.
bool set_decimal_comma_c_locale(std::string& built_folder);

}  // namespace tarvik_test

#endif
