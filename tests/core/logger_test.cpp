// Log line format and hand-over to the host's delegate.
#include "client/core/logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/sdk_context.h"
#include "client/platform/thread_id.h"
#include "tests/support/bounded_call.h"

namespace Tarvik {
namespace {

std::vector<std::string>& received() {
  static std::vector<std::string> lines;
  return lines;
}
void record_line(const char* line) { received().push_back(line); }
// A line without its tag and thread prefix.
std::string log_message_of(const std::string& line) {
  const size_t end = line.find(") ");
  return end == std::string::npos ? line : line.substr(end + 2);
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    received().clear();
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = record_line;
  }
  void TearDown() override {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = nullptr;
  }
  // Gives the prefix of the thread that calls it, so a test must call it on the thread that writes
  // the line.
  static std::string prefix() {
    return "(" + std::to_string(platform::current_thread_id()) + ") ";
  }
};

TEST_F(LoggerTest, EachLevelPutsItsTagAndTheThreadPrefixBeforeTheMessage) {
  log_info("abc");
  log_warn("count=%d", 7);
  log_error("need init!");
  ASSERT_EQ(received().size(), 3u);
  EXPECT_EQ(received()[0], "[ info] " + prefix() + "abc");
  EXPECT_EQ(received()[1], "[ warn] " + prefix() + "count=7");
  EXPECT_EQ(received()[2], "[error] " + prefix() + "need init!");
}

TEST_F(LoggerTest, ThreadPrefixIsTheKernelThreadIdOfTheWriter) {
  std::string other_prefix;
  std::thread writer([&] {
    other_prefix = prefix();
    log_info("x");
  });
  // The join comes before the checks, so the line and other_prefix are complete when this thread
  // reads them.
  writer.join();
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(received()[0], "[ info] " + other_prefix + "x");
  EXPECT_NE(other_prefix, prefix());
}

TEST_F(LoggerTest, LongMessageIsCutAfter1023Characters) {
  const std::string message(2000, 'm');
  log_info("%s", message.c_str());
  ASSERT_EQ(received().size(), 1u);
  // The limit applies to the message alone: the tag and thread prefix come on top of the 1023
  // characters.
  EXPECT_EQ(received()[0], "[ info] " + prefix() + std::string(1023, 'm'));
}

TEST_F(LoggerTest, OutsideTextIsNotReadAsFormat) {
  log_info("%s", "100% %s %d");
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(received()[0], "[ info] " + prefix() + "100% %s %d");
}

TEST_F(LoggerTest, WithoutDelegateTheLineIsDropped) {
  {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = nullptr;
  }
  log_error("nobody hears this");
  EXPECT_TRUE(received().empty());
}

// A delegate that notes when it is entered while another call is still inside; it yields
// inside, so that a second writer has the chance to come in.
std::atomic<int> calls_inside{0};
std::atomic<int> overlapping_calls{0};
void record_line_alone(const char* line) {
  // fetch_add gives the count before the increment, so anything but 0 means another call had
  // entered and not yet left.
  if (calls_inside.fetch_add(1) != 0) ++overlapping_calls;
  std::this_thread::yield();
  received().push_back(line);
  calls_inside.fetch_sub(1);
}

TEST_F(LoggerTest, LinesFromManyThreadsArriveWholeAndOneAtATime) {
  {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = record_line_alone;
  }
  constexpr int kWriters = 8;
  constexpr int kLines = 100;
  // Sized before the threads start, so each writer fills its own element and the vector does not
  // reallocate under them.
  std::vector<std::string> prefixes(kWriters);
  std::vector<std::thread> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([&prefixes, t] {
      prefixes[t] = prefix();
      for (int i = 0; i < kLines; ++i) log_info("line %d of writer %d", i, t);
    });
  }
  for (std::thread& w : writers) w.join();
  EXPECT_EQ(overlapping_calls.load(), 0);
  ASSERT_EQ(received().size(), static_cast<size_t>(kWriters * kLines));
  // Every writer's lines, each whole, in the order it wrote them.
  for (int t = 0; t < kWriters; ++t) {
    // The prefix ends in ") ", so thread 12 does not match the lines of thread 123.
    const std::string start = "[ info] " + prefixes[t];
    std::vector<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
      expected.push_back(start + "line " + std::to_string(i) + " of writer " + std::to_string(t));
    }
    std::vector<std::string> got;
    for (const std::string& line : received()) {
      // rfind with position 0 matches at the very start of the line or not at all, so a line
      // broken into by another writer's text is not picked up from its middle.
      if (line.rfind(start, 0) == 0) got.push_back(line);
    }
    EXPECT_EQ(got, expected) << "writer " << t;
  }
}

// A delegate that logs again from inside, as an export that it calls would.
std::atomic<int> lines_logged_inside{0};
void record_line_and_log_inside(const char* line) {
  received().push_back(line);
  if (lines_logged_inside.fetch_add(1) == 0) log_warn("from inside the delegate");
}

TEST_F(LoggerTest, LineLoggedFromInsideTheDelegateIsDroppedAndLaterLinesArrive) {
  {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = record_line_and_log_inside;
  }
  tarvik_test::call_that_must_return("log_info from inside the delegate", [] {
    log_info("outer");
    log_info("later");
  });
  ASSERT_EQ(received().size(), 2u);
  EXPECT_EQ(log_message_of(received()[0]), "outer");
  EXPECT_EQ(log_message_of(received()[1]), "later");
  EXPECT_EQ(lines_logged_inside.load(), 2);
}

}  // namespace
}  // namespace Tarvik
