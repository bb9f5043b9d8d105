// Setting and removing the test process's environment variables, over the platform's own
// calls (environment_posix.cpp, environment_windows.cpp). On Windows the C runtime's copy,
// which the library reads with getenv, and the process environment change together.
//
// Thread safety: changes the process environment; call it while no other thread reads it.
#ifndef TARVIK_TESTS_SUPPORT_ENVIRONMENT_H
#define TARVIK_TESTS_SUPPORT_ENVIRONMENT_H

#include <string>

namespace tarvik_test {

void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

}  // namespace tarvik_test

#endif
