// The library's own version, reported only when the loader knows the module it lives in.
#include "client/platform/module_version.h"

#include <dlfcn.h>

#include <cstdio>

namespace Tarvik::platform {

namespace {
// Any address inside this module serves to find it.
const char kModuleAnchor = 0;
}  // namespace

std::string module_version() {
  Dl_info info{};
  if (dladdr(&kModuleAnchor, &info) == 0 || info.dli_fname == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", TARVIK_VERSION_MAJOR, TARVIK_VERSION_MINOR,
                TARVIK_VERSION_PATCH, TARVIK_VERSION_TWEAK);
  return text;
}

}  // namespace Tarvik::platform
