// Loading with dlopen.
#include "tests/support/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace tarvik_test {

void* load_library(const std::string& path) {
  // RTLD_NOW makes a missing symbol fail here instead of at its first call; RTLD_LOCAL keeps the
  // exports from resolving symbols of libraries loaded later.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
  return library;
}

void* library_symbol(void* library, const char* name) { return ::dlsym(library, name); }

void unload_library(void* library) { ::dlclose(library); }

bool library_is_loaded(const std::string& path) {
  // RTLD_NOLOAD still takes a reference when it succeeds, so dlclose must give it back.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  ::dlclose(library);
  return true;
}

}  // namespace tarvik_test
