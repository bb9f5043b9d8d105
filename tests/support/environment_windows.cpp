// The environment through _putenv_s, which the C runtime's getenv reads, and through
// SetEnvironmentVariableA, which child processes inherit.
#include "tests/support/environment.h"

#include <stdlib.h>
#include <windows.h>

namespace tarvik_test {

void set_environment(const std::string& name, const std::string& value) {
  ::_putenv_s(name.c_str(), value.c_str());
  ::SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void unset_environment(const std::string& name) {
  ::_putenv_s(name.c_str(), "");  // an empty value removes the variable
  ::SetEnvironmentVariableA(name.c_str(), nullptr);
}

}  // namespace tarvik_test
