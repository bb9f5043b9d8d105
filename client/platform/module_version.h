// Platform seam: the library module's own four-part file version, "a.b.c.d", or an empty
// text when it cannot be found. On Windows it is the VERSIONINFO resource of the module that
// holds the library's code, whatever its file name or path length; on Linux the version set
// in the build, reported when the library finds the module it lives in.
// Thread safety: safe from any thread.
#ifndef TARVIK_CLIENT_PLATFORM_MODULE_VERSION_H
#define TARVIK_CLIENT_PLATFORM_MODULE_VERSION_H

#include <string>

namespace Tarvik::platform {

std::string module_version();

}  // namespace Tarvik::platform

#endif
