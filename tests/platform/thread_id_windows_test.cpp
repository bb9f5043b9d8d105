// The thread id of log lines is Windows' own thread id.
#include "client/platform/thread_id.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace Tarvik::platform {
namespace {

TEST(ThreadIdTest, IsTheCallingThreadsWindowsId) {
  EXPECT_EQ(current_thread_id(), static_cast<int32_t>(GetCurrentThreadId()));
  int32_t other = 0;
  DWORD other_windows_id = 0;
  std::thread([&] {
    other = current_thread_id();
    other_windows_id = GetCurrentThreadId();
  }).join();
  EXPECT_EQ(other, static_cast<int32_t>(other_windows_id));
  EXPECT_NE(other, current_thread_id());
}

}  // namespace
}  // namespace Tarvik::platform
