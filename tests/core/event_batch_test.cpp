// Usage events: batches of 50 ids, the payload, and the log lines around them.
#include "client/core/event_batch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "json/json_document.h"

namespace Tarvik {
namespace {

// Checks how EventIdBatch groups ids into delegate calls and which lines it logs about them.
// record_event and record_line play the host's callbacks and append to two file-wide vectors,
// which the fixture empties before a test and the assertions read afterwards. The helper run feeds
// the ids 0, 1, 2 and so on through one batch and flushes it, so the expected id lists follow from
// the number of ids alone.
struct Event {
  std::string event, action, payload;
  int32_t count;
};
std::vector<Event> events;
std::vector<std::string> lines;

void record_event(const char* event, const char* action, const char* payload, int32_t count) {
  events.push_back({event, action, payload, count});
}
void record_line(const char* line) { lines.push_back(line); }

// Reads the list back through the JSON parser, so escapes are undone before comparing. The
// starting marker equals no list the tests expect, so a Get that leaves ids untouched fails the
// comparison.
std::string ids_of(const Event& e) {
  jsondoc::JsonDocument doc(e.payload);
  std::string ids = "<not a string>";
  doc.Get("ids", ids);
  return ids;
}

// The range is half-open: (50, 51) gives "50", and (0, 3) gives "0,1,2".
std::string numbered_ids(int from, int to) {
  std::string ids;
  for (int i = from; i < to; ++i) ids += (ids.empty() ? "" : ",") + std::to_string(i);
  return ids;
}

// Cuts the level tag and thread id by skipping past the first ") ", so the expected texts need not
// know the thread.
std::string message_of(const std::string& line) { return line.substr(line.find(") ") + 2); }

class EventBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    lines.clear();
    set_delegate(record_event);
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = record_line;
  }
  void TearDown() override {
    set_delegate(nullptr);
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = nullptr;
  }
  // The host's delegate, which every batch is sent to.
  static void set_delegate(VireonDelegate delegate) {
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.vireon_delegate = delegate;
  }
  static void run(VireonDelegate delegate, int ids) {
    set_delegate(delegate);
    EventIdBatch batch(delegate, "obtain", "full line", "rest, ids=[%s].");
    for (int i = 0; i < ids; ++i) batch.add(std::to_string(i));
    batch.flush();
  }
};

TEST_F(EventBatchTest, IdsAreSentInBatchesOfFiftyAndARemainder) {
  struct Case {
    int ids;
    std::vector<std::pair<int, int>> batches;  // [from, to) of each call
  };
  const std::vector<Case> cases = {
      {0, {}}, {49, {{0, 49}}}, {50, {{0, 50}}}, {51, {{0, 50}, {50, 51}}},
      {120, {{0, 50}, {50, 100}, {100, 120}}},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole table, so the events of the previous case are dropped here.
    events.clear();
    run(record_event, c.ids);
    // Must stop the test on a mismatch, because the loop below indexes c.batches by the number of
    // events.
    ASSERT_EQ(events.size(), c.batches.size()) << c.ids << " ids";
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].event, "ktq_p_s_m");
      EXPECT_EQ(events[i].action, "obtain");
      EXPECT_EQ(events[i].count, 1);
      EXPECT_EQ(ids_of(events[i]), numbered_ids(c.batches[i].first, c.batches[i].second));
    }
  }
}

TEST_F(EventBatchTest, FullBatchLogsFullLineRemainderLogsRestLineWithIds) {
  run(record_event, 51);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(message_of(lines[0]), "full line");
  EXPECT_EQ(message_of(lines[1]), "rest, ids=[50].");
}

TEST_F(EventBatchTest, ExactlyFiftyIdsSendNothingAfterTheLoop) {
  run(record_event, 50);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(EventBatchTest, WithoutDelegateNothingIsCollectedOrLogged) {
  run(nullptr, 120);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(lines.empty());
}

TEST_F(EventBatchTest, EmptyIdsCountButAnEmptyRemainderIsNotSent) {
  EventIdBatch batch(record_event, "query_event", "max", "rest");
  for (int i = 0; i < 3; ++i) batch.add("");
  batch.flush();
  EXPECT_TRUE(events.empty());

  EventIdBatch full(record_event, "query_event", "max", "rest");
  // Forty-nine empty ids put no commas before the last one, so the list read back is just "x".
  for (int i = 0; i < 50; ++i) full.add(i == 49 ? "x" : "");
  full.flush();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ids_of(events[0]), "x");
}

TEST_F(EventBatchTest, PayloadStaysValidJsonForIdsWithQuotesAndBackslashes) {
  EventIdBatch batch(record_event, "show", "max", "rest");
  batch.add("a\"b");
  batch.add("c\\d");
  batch.flush();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ids_of(events[0]), "a\"b,c\\d");
  EXPECT_EQ(make_ids_payload("11,12"), "{\"ids\":\"11,12\"}");
}

void delegate_calling_library(const char*, const char*, const char*, int32_t) {
  // A delegate may call back into the library: no library lock is held.
  events.push_back({"", "", "", SdkContext::get_zvid()});
  SdkContext::get_vireon_delegate();
}

TEST_F(EventBatchTest, DelegateMayCallBackIntoTheLibrary) {
  // With 51 ids the delegate is entered once for the full fifty and once for the remainder, so
  // both calls are tried.
  run(delegate_calling_library, 51);
  EXPECT_EQ(events.size(), 2u);
}

// Clears the host's delegate from inside its first call.
void delegate_clearing_itself(const char* event, const char* action, const char* payload, int32_t count) {
  record_event(event, action, payload, count);
  std::lock_guard<std::mutex> lock(config_mutex);
  sdk_ctx.vireon_delegate = nullptr;
}

TEST_F(EventBatchTest, EachBatchGoesToTheDelegateSetWhenItIsSent) {
  // Cleared after the first of three batches: the other two are not sent to it.
  run(delegate_clearing_itself, 120);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ids_of(events[0]), numbered_ids(0, 50));
}

}  // namespace
}  // namespace Tarvik
