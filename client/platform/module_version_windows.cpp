// Windows: the file version in the VERSIONINFO resource of the module that holds this code,
// found by an address inside it, so that it is the library's own whatever name the host gave
// the DLL and however deep its folder lies. Linked into a program rather than a DLL, the
// module is that program.
#include "client/platform/module_version.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Tarvik::platform {

namespace {

// Any address inside this module serves to find it.
const char kModuleAnchor = 0;

// The longest path the system takes, in wide characters (a \\?\ path).
constexpr size_t kLongestPath = 32767;

// The full file name of the module holding this code; empty when it cannot be had.
std::wstring own_module_file_name() {
  HMODULE module = nullptr;
  // The module cannot go while its code runs, so no reference is taken and none released.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kModuleAnchor), &module)) {
    return L"";
  }
  // A name that fills the whole buffer may have been cut: try again with more room.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return L"";
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    if (name.size() > kLongestPath) return L"";
    name.resize(name.size() * 2);
  }
}

}  // namespace

std::string module_version() {
  const std::wstring file_name = own_module_file_name();
  if (file_name.empty()) return "";
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file_name.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<unsigned char> block(size, 0);
  if (!::GetFileVersionInfoW(file_name.c_str(), 0, size, block.data())) return "";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) ||
      fixed == nullptr) {
    return "";
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", static_cast<int>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<int>(LOWORD(fixed->dwFileVersionMS)), static_cast<int>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<int>(LOWORD(fixed->dwFileVersionLS)));
  return text;
}

}  // namespace Tarvik::platform
