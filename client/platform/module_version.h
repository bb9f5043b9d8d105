// Platform seam: the library module's own four-part version, "a.b.c.d", or an empty text
// when the module cannot be found.
#ifndef TARVIK_CLIENT_PLATFORM_MODULE_VERSION_H
#define TARVIK_CLIENT_PLATFORM_MODULE_VERSION_H

#include <string>

namespace Tarvik::platform {

std::string module_version();

}  // namespace Tarvik::platform

#endif
