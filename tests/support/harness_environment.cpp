// Setting and restoring the harness variables.
#include "tests/support/harness_environment.h"

#include <cstdlib>

#include "tests/support/environment.h"

namespace tarvik_test {

// Remembers the earlier value of each harness variable before overwriting it, so that the
// destructor can put the environment back from that list.
ScopedHarnessEnvironment::ScopedHarnessEnvironment(const std::string& primary_url,
                                                   const std::string& fallback_url,
                                                   const std::string& ca_file) {
  const std::pair<const char*, const std::string*> values[] = {
      {"TARVIK_HARNESS_PRIMARY_URL", &primary_url},
      {"TARVIK_HARNESS_FALLBACK_URL", &fallback_url},
      {"TARVIK_HARNESS_CA_FILE", &ca_file},
  };
  for (const auto& [name, value] : values) {
    const char* before = std::getenv(name);
    // Copied before the set below, which may invalidate the pointer from getenv; null becomes
    // nullopt, so that an unset variable stays distinct from an empty one.
    saved_.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    set_environment(name, *value);
  }
}

ScopedHarnessEnvironment::~ScopedHarnessEnvironment() {
  for (const auto& [name, before] : saved_) {
    if (before) {
      set_environment(name, *before);
    } else {
      unset_environment(name);
    }
  }
}

}  // namespace tarvik_test
