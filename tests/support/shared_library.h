// Loading a shared library as a host application does, over the platform's loader
// (shared_library_posix.cpp: dlopen, dlsym, dlclose; shared_library_windows.cpp:
// LoadLibraryW, GetProcAddress, FreeLibrary).
//
// Thread safety: as the platform's loader; safe from any thread.
#ifndef TARVIK_TESTS_SUPPORT_SHARED_LIBRARY_H
#define TARVIK_TESTS_SUPPORT_SHARED_LIBRARY_H

#include <string>

namespace tarvik_test {

// Loads the library at path (UTF-8), resolving everything now. Throws std::runtime_error
// with the loader's reason when it cannot be loaded.
void* load_library(const std::string& path);
// The address of the export named name; null when the library has none.
void* library_symbol(void* library, const char* name);
// Gives back one load of library.
void unload_library(void* library);
// True when the library at path is loaded in this process (without loading it).
bool library_is_loaded(const std::string& path);

}  // namespace tarvik_test

#endif
