// The library's own version, reported only when the loader knows the module it lives in.
//
// The loader is asked once, while it loads the library: asking later would take the loader's
// lock, which a host's dlclose holds while it waits for the library's thread, and an export
// called on that thread (from a host callback) would then wait for good.
#include "client/platform/module_version.h"

#include <dlfcn.h>

#include <cstdio>

namespace Tarvik::platform {

namespace {

// Any address inside this module serves to find it.
const char kModuleAnchor = 0;

std::string version_if_loaded() {
  Dl_info info{};
  if (dladdr(&kModuleAnchor, &info) == 0 || info.dli_fname == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", TARVIK_VERSION_MAJOR, TARVIK_VERSION_MINOR,
                TARVIK_VERSION_PATCH, TARVIK_VERSION_TWEAK);
  return text;
}

// Made while the library loads; only read afterwards.
const std::string loaded_version = version_if_loaded();

}  // namespace

std::string module_version() { return loaded_version; }

}  // namespace Tarvik::platform
