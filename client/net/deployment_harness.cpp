// Deployment settings of the harness variant: the test harness (or the demo) chooses its
// loopback servers at run time and names them in the environment before it loads the
// library. The production library has no such path.
#include "client/net/deployment.h"

#include <cstdlib>

namespace Tarvik {

namespace {
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}
}  // namespace

std::string deployment_primary_url() { return environment("TARVIK_HARNESS_PRIMARY_URL"); }
std::string deployment_fallback_url() { return environment("TARVIK_HARNESS_FALLBACK_URL"); }
std::string deployment_ca_file() { return environment("TARVIK_HARNESS_CA_FILE"); }

}  // namespace Tarvik
