// The environment through setenv and unsetenv.
#include "tests/support/environment.h"

#include <stdlib.h>

namespace tarvik_test {

void set_environment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace tarvik_test
