// What the library hands to a host's callbacks, recorded for the end-to-end tests. The
// callbacks are plain function pointers, so the records are process-wide; each test runs in
// its own process.
#ifndef TARVIK_TESTS_E2E_RECORDERS_H
#define TARVIK_TESTS_E2E_RECORDERS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvik_test {

// A thread-safe list of texts with a wait for a condition on it.
class TextLog {
 public:
  void add(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(std::move(text));
    changed_.notify_all();
  }
  std::vector<std::string> all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_.size();
  }
  // Texts that contain part.
  size_t count_containing(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const std::string& t : texts_) n += t.find(part) != std::string::npos;
    return n;
  }
  bool contains(const std::string& part) const { return count_containing(part) > 0; }
  // Waits until done(texts) holds; false after the time limit.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(texts_); });
  }
  bool wait_containing(const std::string& part, size_t count = 1,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return wait_for(
        [&](const std::vector<std::string>& texts) {
          size_t n = 0;
          for (const std::string& t : texts) n += t.find(part) != std::string::npos;
          return n >= count;
        },
        limit);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> texts_;
};

// Log lines without their level tag and thread prefix: "[ info] (42) abc" -> "abc".
inline std::string log_message(const std::string& line) {
  const size_t end = line.find(") ");
  return end == std::string::npos ? line : line.substr(end + 2);
}

// The kernel id of the thread that wrote a log line: "[ info] (42) abc" -> 42; 0 when none.
inline int log_thread_id(const std::string& line) {
  const size_t open = line.find("] (");
  return open == std::string::npos ? 0 : std::atoi(line.c_str() + open + 3);
}

inline TextLog& log_lines() {
  static TextLog log;
  return log;
}
inline void record_log_line(const char* line) { log_lines().add(line); }

inline TextLog& messages() {
  static TextLog log;
  return log;
}
inline void record_message(const char* message, void*) { messages().add(message); }

struct UsageEvent {
  std::string event, action, payload;
  int32_t count;
};
inline std::mutex& events_mutex() {
  static std::mutex mutex;
  return mutex;
}
inline std::vector<UsageEvent>& events() {
  static std::vector<UsageEvent> list;
  return list;
}
inline void record_event(const char* event, const char* action, const char* payload, int32_t count) {
  std::lock_guard<std::mutex> lock(events_mutex());
  events().push_back({event, action, payload, count});
}
inline std::vector<UsageEvent> events_with_action(const std::string& action) {
  std::lock_guard<std::mutex> lock(events_mutex());
  std::vector<UsageEvent> found;
  for (const UsageEvent& e : events()) {
    if (e.action == action) found.push_back(e);
  }
  return found;
}

inline std::atomic<int>& token_expired_calls() {
  static std::atomic<int> calls{0};
  return calls;
}
inline void record_token_expired() { ++token_expired_calls(); }

// Waits until done() holds, looking every few milliseconds; false after the time limit. For
// records without a wait of their own (usage events, token-expired calls).
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// How far the log and the message records had come at one moment.
struct RecordMark {
  size_t log_lines;
  size_t messages;
};
inline RecordMark mark_records() { return {log_lines().size(), messages().size()}; }

// Waits until count pulls that read a list have ended since mark, every effect of theirs
// included: a pull logs its revocation line after its last store write, message callback and
// usage event, and only then hands the host the empty text, when that line or the expiry line
// before it ends in "ret=[1].". False after the time limit. REQUIRES: neither record cleared
// since mark.
inline bool wait_for_pulls_ended(const RecordMark& mark, size_t count,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto changed = [](const std::string& line) {
    const std::string tail = "ret=[1].";
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  size_t empty_texts_due = 0;
  const bool ended = log_lines().wait_for(
      [&](const std::vector<std::string>& lines) {
        size_t pulls = 0;
        bool expired = false;
        empty_texts_due = 0;
        for (size_t i = mark.log_lines; i < lines.size() && pulls < count; ++i) {
          if (lines[i].find("process expired msg, time=") != std::string::npos) {
            expired = changed(lines[i]);
          } else if (lines[i].find("process revoke msg ids=") != std::string::npos) {
            ++pulls;
            if (expired || changed(lines[i])) ++empty_texts_due;
            expired = false;
          }
        }
        return pulls == count;
      },
      limit);
  if (!ended) return false;
  return messages().wait_for(
      [&](const std::vector<std::string>& texts) {
        size_t empty = 0;
        for (size_t i = mark.messages; i < texts.size(); ++i) empty += texts[i].empty();
        return empty >= empty_texts_due;
      },
      limit);
}

}  // namespace tarvik_test

#endif
