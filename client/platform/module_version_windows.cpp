// Windows: the file version in the VERSIONINFO resource of the module loaded as
// "tarvik.dll". When no module of that name is loaded, GetModuleHandleW gives null and the
// name looked up is the host executable's, so its version (or nothing) is reported.
#include "client/platform/module_version.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace Tarvik::platform {

std::string module_version() {
  wchar_t file_name[MAX_PATH] = {};
  ::GetModuleFileNameW(::GetModuleHandleW(L"tarvik.dll"), file_name, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file_name, &ignored);
  if (size == 0) return "";
  std::vector<unsigned char> block(size, 0);
  if (!::GetFileVersionInfoW(file_name, 0, size, block.data())) return "";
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
