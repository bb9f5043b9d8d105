// Eight host threads calling the exports in a random mix while the background task pulls
// without pause: nothing deadlocks or crashes, and every message the server handed out is
// stored exactly once for its user and reached the host exactly once, unless the server
// revoked it or it expired, or it was in the answer to a pull that exitSDK ended.
//
// The host threads delete only messages of their own making, so that the final count of
// the server's messages is exact.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "json/json_document.h"
#include "tests/stress/stress_fixture.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

constexpr int kHostThreads = 8;
constexpr auto kLoadTime = 3s;
constexpr int kMessagesPerUser = 240;
constexpr size_t kPageSize = 7;
constexpr int64_t kServerTime = 2000000000;
constexpr int64_t kDeviceBase = 1000000000;
constexpr int64_t kUserBase = 2000000000;

// What the feeder sent, and what must be left of it in the store.
struct Feed {
  std::set<StoredKey> sent;
  std::set<StoredKey> kept;
  std::vector<std::string> revoked_ids;
};

// Device messages d0..dN; the user gets a copy of every even device id (the same id stored
// once per user) and ids of its own for the odd ones. Every tenth id is revoked, every tenth
// expires before the server's time.
struct FeedItem {
  int32_t zvid;
  MessageElement element;
};

std::vector<FeedItem> make_feed(Feed& feed) {
  std::vector<FeedItem> items;
  std::set<std::string> revoked;
  for (int i = 0; i < kMessagesPerUser; ++i) {
    const std::string device_id = numbered_id(kDeviceBase, i);
    const std::string user_id = i % 2 == 0 ? device_id : numbered_id(kUserBase, i);
    for (const auto& [zvid, id] : {std::pair<int32_t, std::string>{0, device_id}, {kUser, user_id}}) {
      MessageElement element(id);
      element.create_time = 1900000000;
      const bool expires = i % 10 == 7;
      element.expire_time = expires ? 10 : 200000000;
      const bool revoke = (zvid == 0 && i % 10 == 3) || (zvid == kUser && i % 10 == 5);
      if (revoke) revoked.insert(id);
      feed.sent.insert({zvid, id});
      items.push_back({zvid, element});
    }
  }
  for (const FeedItem& item : items) {
    const bool expired = item.element.expire_time == 10;
    if (!expired && revoked.count(item.element.id) == 0) feed.kept.insert({item.zvid, item.element.id});
  }
  feed.revoked_ids.assign(revoked.begin(), revoked.end());
  return items;
}

// A host message of the thread's own making, in the form insertNotification takes.
std::string host_message(const std::string& nid) {
  return "{\"nid\":\"" + nid +
         "\",\"create_time\":\"1900000000\",\"expire_time\":\"2100000000\",\"title\":\"mine\","
         "\"remark\":\"r\",\"icon_url\":\"\",\"h5_url\":\"\",\"jump\":\"\",\"box\":\"1\",\"pop_type\":\"0\","
         "\"show_frequency\":\"0\",\"frequency\":\"0\",\"sticky\":\"0\",\"sticky_expire\":\"0\","
         "\"msg_type\":\"1\",\"ad_position_id\":\"1\",\"ad_position_str\":\"1,2\",\"msg_class\":\"1\"}";
}

const char* const kConditions[] = {
    "{}",
    "{\"limit\":\"50\"}",
    "{\"is_read\":\"0\",\"asc\":\"true\",\"limit\":\"10000\"}",
    "{\"ad_position_str\":\"1,2\",\"sticky\":\"0\",\"offset\":\"3\"}",
    "{\"msg_type\":\"1\",\"pop_type\":\"x\"}",
    "{not json",
};

// A result an export must not give under this load, with the export's name.
struct Unexpected {
  std::string export_name;
  int32_t result;
};

// One mix of exports. Without initSDK in the mix, exitSDK joins only after the last message
// was fed, and stays in force until the end, where a release and an init bring the traffic
// back.
struct Mix {
  const char* name;
  bool init_in_mix;
};

void PrintTo(const Mix& mix, std::ostream* out) { *out << mix.name; }

class MixedLoadTest : public StressTest, public ::testing::WithParamInterface<Mix> {
 protected:
  std::atomic<bool> late_{false};  // set once the feeder is done

  // One host thread: random exports until stop is set. The exports whose outcome depends on
  // another thread's exitSDK (bind, unbind, rules) are not judged.
  void host_thread(int index, const std::atomic<bool>& stop, std::vector<Unexpected>& unexpected) {
    std::mt19937 random(static_cast<unsigned>(1234 + index));
    std::vector<std::string> own_ids;
    std::vector<char> buffer(64 * 1024);
    int next_own = 0;
    auto expect = [&](const char* name, int32_t result, bool fine) {
      if (!fine) unexpected.push_back({name, result});
    };
    while (!stop) {
      const int op = static_cast<int>(random() % 17);
      if (!GetParam().init_in_mix && op == 16) continue;
      switch (op) {
        case 0: {
          const char* condition = kConditions[random() % (sizeof kConditions / sizeof kConditions[0])];
          const int32_t size = random() % 4 == 0 ? 8 : static_cast<int32_t>(buffer.size());
          const int32_t length = lib->queryNotifications(condition, buffer.data(), size);
          expect("queryNotifications", length, length >= 2);
          break;
        }
        case 1: {
          const int32_t length = lib->queryNotifications("{}", nullptr, 0);
          expect("queryNotifications(null, 0)", length, length >= 2);
          break;
        }
        case 2: {
          const int32_t count = lib->queryNotificationUnreadCount();
          expect("queryNotificationUnreadCount", count, count >= 0);
          break;
        }
        case 3: {
          const std::string id = numbered_id(random() % 2 ? kDeviceBase : kUserBase, random() % kMessagesPerUser);
          const int32_t r = lib->clearNotificationUnreadStateById(id.c_str());
          expect("clearNotificationUnreadStateById", r, r == RET_OK);
          break;
        }
        case 4: {
          const int32_t r = lib->clearAllNotificationUnreadState();
          expect("clearAllNotificationUnreadState", r, r == RET_OK);
          break;
        }
        case 5: {
          const std::string nid = "host-" + std::to_string(index) + "-" + std::to_string(next_own++);
          const int32_t r = lib->insertNotification(host_message(nid).c_str());
          expect("insertNotification", r, r == RET_OK);
          own_ids.push_back(nid);
          break;
        }
        case 6: {
          if (own_ids.empty()) break;
          const size_t which = random() % own_ids.size();
          const int32_t r = lib->deleteNotificationById(own_ids[which].c_str());
          expect("deleteNotificationById", r, r == RET_OK);
          own_ids.erase(own_ids.begin() + static_cast<std::ptrdiff_t>(which));
          break;
        }
        case 7:
          lib->bindToken(kUser, "tok");
          break;
        case 8:
          lib->unbindToken();
          break;
        case 9: {
          const int32_t r = lib->startTimeTask(0, true);
          expect("startTimeTask", r, r == RET_OK || r == RET_ALREADY_RUNNING);
          break;
        }
        case 10: {
          // A stop is always followed by a start, so that pulls go on.
          const int32_t stopped = lib->stopTimeTask();
          expect("stopTimeTask", stopped, stopped == RET_OK);
          const int32_t started = lib->startTimeTask(0, true);
          expect("startTimeTask", started, started == RET_OK || started == RET_ALREADY_RUNNING);
          break;
        }
        case 11:
          lib->setKTQIgnoreMsg(random() % 2 == 0);
          break;
        case 12:
          expect("setLoggerDelegate", lib->setLoggerDelegate(record_log_line), true);
          break;
        case 13: {
          const int32_t r = lib->setVireonDelegate(record_event);
          expect("setVireonDelegate", r, r == RET_OK);
          break;
        }
        case 14:
          lib->reqNotificationRules(buffer.data(), static_cast<int32_t>(buffer.size()), "{\"rid\":\"1\"}");
          break;
        case 15:
          // Without an init to follow, an exit would end the pulls for good: only late then.
          if (!GetParam().init_in_mix && !late_) break;
          lib->exitSDK();
          if (GetParam().init_in_mix) {
            // Followed by an init of the same thread, so traffic resumes.
            const int32_t r = init();
            expect("initSDK", r, r == RET_OK);
          }
          break;
        default: {
          const int32_t r = init();
          expect("initSDK", r, r == RET_OK);
          break;
        }
      }
    }
  }
};

// (zvid, nid) of every message callback text; empty texts (store changed) left out.
std::map<StoredKey, int> notified_counts() {
  std::map<StoredKey, int> counts;
  for (const std::string& text : messages().all()) {
    if (text.empty()) continue;
    jsondoc::JsonDocument doc(text);
    std::string nid;
    std::string zvid;
    doc.Get("nid", nid);
    doc.Get("zvid", zvid);
    ++counts[{std::strtoll(zvid.c_str(), nullptr, 10), nid}];
  }
  return counts;
}

TEST_P(MixedLoadTest, EveryDeliveredMessageIsStoredAndNotifiedOnce) {
  Feed feed;
  const std::vector<FeedItem> items = make_feed(feed);
  primary->store().set_page_size(kPageSize);
  primary->store().set_server_time(kServerTime);
  primary->store().set_revoke_msg_ids(feed.revoked_ids);
  primary->store().set_rules({RuleElement(1, 1900000000, 86400)});

  ASSERT_EQ(init(), RET_OK);
  ASSERT_EQ(lib->bindToken(kUser, "tok"), RET_OK);
  ASSERT_EQ(lib->startTimeTask(0, true), RET_ALREADY_RUNNING);  // bind started it; now without pause

  std::atomic<bool> stop{false};
  std::vector<std::vector<Unexpected>> unexpected(kHostThreads);
  std::mutex done_mutex;
  std::condition_variable done_changed;
  int done = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kHostThreads; ++i) {
    threads.emplace_back([&, i] {
      host_thread(i, stop, unexpected[i]);
      std::lock_guard<std::mutex> lock(done_mutex);
      ++done;
      done_changed.notify_all();
    });
  }

  // The server's messages arrive in small bursts over the whole load.
  const auto start = std::chrono::steady_clock::now();
  const auto feed_time = kLoadTime - 500ms;
  for (size_t i = 0; i < items.size(); ++i) {
    primary->store().add_message(items[i].zvid, items[i].element);
    std::this_thread::sleep_until(start + feed_time * static_cast<int64_t>(i + 1) / static_cast<int64_t>(items.size()));
  }
  late_ = true;
  std::this_thread::sleep_until(start + kLoadTime);
  stop = true;
  {
    std::unique_lock<std::mutex> lock(done_mutex);
    if (!done_changed.wait_for(lock, 60s, [&] { return done == kHostThreads; })) {
      std::fprintf(stderr, "host threads still inside the library after 60 s: deadlock\n");
      std::abort();
    }
  }
  for (std::thread& t : threads) t.join();

  for (const std::vector<Unexpected>& list : unexpected) {
    for (const Unexpected& u : list) ADD_FAILURE() << u.export_name << " gave " << u.result;
  }

  // Whatever the mix left behind: the user bound, pulls on, until the server has nothing left.
  ASSERT_EQ(lib->releaseSDK(), RET_OK);
  ASSERT_EQ(init(), RET_OK);
  lib->setKTQIgnoreMsg(false);
  ASSERT_EQ(lib->bindToken(kUser, "tok"), RET_OK);
  const int32_t started = lib->startTimeTask(0, true);
  ASSERT_TRUE(started == RET_OK || started == RET_ALREADY_RUNNING) << started;
  ASSERT_TRUE(wait_until_drained(primary.server, {0, kUser}));
  // A later pull request means the one that took the last messages has finished.
  ASSERT_TRUE(wait_for_pulls(primary.server, primary->requests_to("/v2/qrn/messages").size() + 2));
  ASSERT_EQ(lib->releaseSDK(), RET_OK);

  EXPECT_EQ(integrity(), "ok");
  std::map<StoredKey, int> stored = stored_counts();
  std::set<StoredKey> stored_server_messages;
  for (const auto& [key, count] : stored) {
    if (key.second.rfind("host-", 0) == 0) continue;
    EXPECT_EQ(count, 1) << key.first << "/" << key.second;
    stored_server_messages.insert(key);
  }

  // A user's message that a pull brought after an unbind is stored, but no longer shown. A
  // request that exitSDK ended may have been answered by the server all the same: the page
  // it handed out for a pull is lost, since the server hands out each message once. Nothing
  // else may be lost.
  const std::map<StoredKey, int> notified = notified_counts();
  std::set<StoredKey> lost;
  for (const StoredKey& key : feed.sent) {
    const auto found = notified.find(key);
    const int times = found == notified.end() ? 0 : found->second;
    const bool withheld =
        key.first != 0 && log_lines().contains("no longer bound, nid=[" + key.second + "] not handed over.");
    if (times == 0 && !withheld) lost.insert(key);
    EXPECT_LE(times, 1) << key.first << "/" << key.second << " notified " << times;
  }
  const size_t ended = log_lines().count_containing("request ended by exitSDK.");
  EXPECT_LE(lost.size(), kPageSize * ended) << ended << " requests ended by exitSDK";
  std::set<StoredKey> kept_and_not_lost;
  for (const StoredKey& key : feed.kept) {
    if (lost.count(key) == 0) kept_and_not_lost.insert(key);
  }
  EXPECT_EQ(stored_server_messages, kept_and_not_lost);
}

INSTANTIATE_TEST_SUITE_P(EightHostThreads, MixedLoadTest, ::testing::Values(Mix{"WithoutInit", false}, Mix{"WithInit", true}),
                         [](const ::testing::TestParamInfo<Mix>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik_test
