// The library module's own file version, for initSDK's first log line.
#ifndef TARVIK_CLIENT_CORE_VERSION_H
#define TARVIK_CLIENT_CORE_VERSION_H

#include <string>

namespace Tarvik {

// "a.b.c.d", or an empty text when the module's version cannot be found.
std::string get_sdk_version();

}  // namespace Tarvik

#endif
