// A host linked with one of tarvik.dll's import libraries (libtarvik.dll.a for mingw hosts,
// tarvik.lib for MSVC hosts): the loader finds tarvik.dll beside the program when it starts,
// and the host calls the exports directly by their names.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tarvik/tarvik.h"
#include "tests/support/temp_dir.h"

namespace {

std::mutex lines_mutex;
std::vector<std::string> lines;
void record(const char* line) {
  std::lock_guard<std::mutex> lock(lines_mutex);
  lines.push_back(line);
}

TEST(ImportLibraryHostTest, CallsTheExportsOfTheProductionLibraryDirectly) {
  tarvik_test::TempDir dir;
  EXPECT_EQ(setLoggerDelegate(record), RET_OK);
  ASSERT_EQ(initSDK("brand", 3, "sign", "en", "1.2", dir.path().c_str(), nullptr, nullptr, 9, nullptr), RET_OK);
  EXPECT_EQ(queryNotificationUnreadCount(), 0);
  EXPECT_EQ(releaseSDK(), RET_OK);
  EXPECT_EQ(releaseSDK(), RET_NEED_INIT);
  std::lock_guard<std::mutex> lock(lines_mutex);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[1].find("tarvik sdk version=[" TARVIK_PROJECT_VERSION "]"), std::string::npos) << lines[1];
}

}  // namespace
