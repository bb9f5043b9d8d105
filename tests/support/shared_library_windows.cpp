// Loading with LoadLibraryW, as a Windows host loads tarvik.dll.
#include "tests/support/shared_library.h"

#include <windows.h>

#include <stdexcept>

namespace tarvik_test {

namespace {

// The path as the loader wants it: UTF-16 with backslashes.
std::wstring wide_path(const std::string& text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), length);
  out.resize(out.size() - 1);
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

}  // namespace

void* load_library(const std::string& path) {
  HMODULE library = ::LoadLibraryW(wide_path(path).c_str());
  if (library == nullptr) {
    throw std::runtime_error("LoadLibraryW " + path + ": error " + std::to_string(::GetLastError()));
  }
  return library;
}

void* library_symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void unload_library(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

bool library_is_loaded(const std::string& path) {
  HMODULE library = nullptr;
  // Without the reference-count flag the handle needs no release.
  return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, wide_path(path).c_str(), &library) &&
         library != nullptr;
}

}  // namespace tarvik_test
