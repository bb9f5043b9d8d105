// Deployment settings of the production library: fixed at build time
// (TARVIK_PRIMARY_URL, TARVIK_FALLBACK_URL, TARVIK_CA_FILE).
#include "client/net/deployment.h"

namespace Tarvik {

std::string deployment_primary_url() { return TARVIK_PRIMARY_URL; }
std::string deployment_fallback_url() { return TARVIK_FALLBACK_URL; }
std::string deployment_ca_file() { return TARVIK_CA_FILE; }

}  // namespace Tarvik
