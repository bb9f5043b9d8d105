// Points the harness variant of the library at test servers: sets TARVIK_HARNESS_PRIMARY_URL,
// TARVIK_HARNESS_FALLBACK_URL and TARVIK_HARNESS_CA_FILE for the object's lifetime and puts
// back what was there before. The library reads the two URLs when it is loaded, so create
// this before dlopen of libtarvik_harness.so; the CA file is read per request.
//
// Thread safety: changes the process environment; use it on the test's main thread while no
// other thread reads the environment.
#ifndef TARVIK_TESTS_SUPPORT_HARNESS_ENVIRONMENT_H
#define TARVIK_TESTS_SUPPORT_HARNESS_ENVIRONMENT_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik_test {

class ScopedHarnessEnvironment {
 public:
  ScopedHarnessEnvironment(const std::string& primary_url, const std::string& fallback_url,
                           const std::string& ca_file);
  ~ScopedHarnessEnvironment();
  ScopedHarnessEnvironment(const ScopedHarnessEnvironment&) = delete;
  ScopedHarnessEnvironment& operator=(const ScopedHarnessEnvironment&) = delete;

 private:
  // Each variable's name and its earlier value (none when it was unset).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarvik_test

#endif
