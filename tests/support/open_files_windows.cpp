// Whether a file is open: an open that shares nothing fails while any handle holds it.
#include "tests/support/open_files.h"

#include <windows.h>

namespace tarvik_test {

int open_handle_count(const std::filesystem::path& path) {
  HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return 0;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
}

}  // namespace tarvik_test
