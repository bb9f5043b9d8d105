// The environment through _putenv_s, which updates the C runtime's copy and the process's.
#include "tests/support/environment.h"

#include <stdlib.h>

namespace tarvik_test {

void set_environment(const std::string& name, const std::string& value) {
  ::_putenv_s(name.c_str(), value.c_str());
}

// An empty value removes the variable.
void unset_environment(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

}  // namespace tarvik_test
