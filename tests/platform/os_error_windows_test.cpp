// GetLastError values in words, from the system's message table, as one line of UTF-8.
#include "client/platform/os_error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace Tarvik::platform {
namespace {

TEST(OsErrorTest, SystemErrorsInTheSystemsWordsOnOneLine) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED}) {
    const std::string text = os_error_text(static_cast<int>(code));
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_NE(text, "error " + std::to_string(code));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
  }
  EXPECT_EQ(os_error_text(0x2FFFFFFF), "error 805306367");
}

}  // namespace
}  // namespace Tarvik::platform
