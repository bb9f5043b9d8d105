// Deployment settings: the two base URLs of the notification server and the trusted-CA
// source. Two implementations exist, one per variant of the shared library:
// deployment_build.cpp (fixed when the library is built) and deployment_harness.cpp (taken
// from the test harness's environment, for tests and the demo on loopback servers).
//
// Thread safety: the values never change while the library is loaded.
#ifndef TARVIK_CLIENT_NET_DEPLOYMENT_H
#define TARVIK_CLIENT_NET_DEPLOYMENT_H

#include <string>

namespace Tarvik {

// "https://host[:port]" without a trailing slash.
std::string deployment_primary_url();
std::string deployment_fallback_url();
// Path of a PEM bundle trusted instead of libcurl's own CA source; empty for libcurl's.
std::string deployment_ca_file();

}  // namespace Tarvik

#endif
