// errno values in words, as the C library gives them, without a final period.
#include "client/platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace Tarvik::platform {
namespace {

TEST(OsErrorTest, ErrnoValuesInTheCLibrarysWords) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(os_error_text(EISDIR), "Is a directory");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied");
  EXPECT_EQ(os_error_text(987654), "Unknown error 987654");
}

}  // namespace
}  // namespace Tarvik::platform
