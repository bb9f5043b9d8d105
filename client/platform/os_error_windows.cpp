// Windows: GetLastError values, described by the system's message table in the user's
// language, turned from UTF-16 into UTF-8.
#include "client/platform/os_error.h"

#include <windows.h>

#include <string>

namespace Tarvik::platform {

std::string os_error_text(int code) {
  wchar_t wide[512];
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, wide, static_cast<DWORD>(sizeof wide / sizeof wide[0]),
                                        nullptr);
  std::string result;
  if (length > 0) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      result.resize(static_cast<size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), result.data(), bytes, nullptr, nullptr);
    }
  }
  // The system's messages end with a period and a line end.
  while (!result.empty() && (result.back() == '.' || result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ')) {
    result.pop_back();
  }
  if (result.empty()) return "error " + std::to_string(code);
  return result;
}

}  // namespace Tarvik::platform
