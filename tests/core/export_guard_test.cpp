// The exports' catch-all.
#include "client/core/export_guard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/sdk_context.h"

namespace Tarvik {
namespace {

// Checks that run_export turns an exception from its body into RET_ERROR and one error line, and
// otherwise hands back the body's result.
std::vector<std::string> lines;
void record_line(const char* line) { lines.push_back(line); }

TEST(ExportGuardTest, ExceptionBecomesErrorLineAndRetError) {
  {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = record_line;
  }
  int work_done = 0;
  // The return type is spelled out because a body that only throws would be deduced as void.
  const int32_t result = run_export("insertNotification", [&]() -> int32_t {
    work_done = 1;
    throw std::bad_alloc();
  });
  EXPECT_EQ(result, RET_ERROR);
  EXPECT_EQ(work_done, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[error] "), std::string::npos);
  // The expected ending is 30 characters long: 18 for the name and 12 for ", exception!".
  EXPECT_EQ(lines[0].substr(lines[0].size() - 30), "insertNotification, exception!");
}

TEST(ExportGuardTest, ResultOfBodyPassesThrough) {
  EXPECT_EQ(run_export("x", [] { return int32_t{RET_MORE_MSGS}; }), RET_MORE_MSGS);
}

}  // namespace
}  // namespace Tarvik
