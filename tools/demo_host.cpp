// The demo host: a small application that loads the harness variant of the library (with
// dlopen, or LoadLibraryW on Windows) as a desktop host loads the real one, binds the demo user against the local
// notification server (tarvik_notify_server) and shows what the library does: each new
// message as it arrives, the store changes when a message expires or is revoked, the stored
// messages and their unread count, and the notification rules.
//
// Usage: tarvik_demo_host [--verbose] [--wait SECONDS] [LIBRARY]
//   The library reads its servers from TARVIK_HARNESS_PRIMARY_URL, TARVIK_HARNESS_FALLBACK_URL
//   and TARVIK_HARNESS_CA_FILE when it is loaded. --verbose prints the library's log lines to
//   stderr; --wait bounds the wait for the server's expiry and revocation (30 s).
//   An export the library does not have yet is reported and its step skipped.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "tarvik/tarvik.h"
#include "tests/support/environment.h"
#include "tests/support/shared_library.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_timeline.h"

namespace {

// The library's exports, resolved by name; null when the library lacks one.
struct Exports {
#define TARVIK_DEMO_EXPORT(name) decltype(&::name) name = nullptr
  TARVIK_DEMO_EXPORT(initSDK);
  TARVIK_DEMO_EXPORT(releaseSDK);
  TARVIK_DEMO_EXPORT(setLoggerDelegate);
  TARVIK_DEMO_EXPORT(bindToken);
  TARVIK_DEMO_EXPORT(startTimeTask);
  TARVIK_DEMO_EXPORT(queryNotifications);
  TARVIK_DEMO_EXPORT(queryNotificationUnreadCount);
  TARVIK_DEMO_EXPORT(clearNotificationUnreadStateById);
  TARVIK_DEMO_EXPORT(reqNotificationRules);
#undef TARVIK_DEMO_EXPORT
};

template <class Function>
void resolve(void* library, const char* name, Function*& out) {
  out = reinterpret_cast<Function*>(tarvik_test::library_symbol(library, name));
}

Exports resolve_exports(void* library) {
  Exports exports;
  resolve(library, "initSDK", exports.initSDK);
  resolve(library, "releaseSDK", exports.releaseSDK);
  resolve(library, "setLoggerDelegate", exports.setLoggerDelegate);
  resolve(library, "bindToken", exports.bindToken);
  resolve(library, "startTimeTask", exports.startTimeTask);
  resolve(library, "queryNotifications", exports.queryNotifications);
  resolve(library, "queryNotificationUnreadCount", exports.queryNotificationUnreadCount);
  resolve(library, "clearNotificationUnreadStateById", exports.clearNotificationUnreadStateById);
  resolve(library, "reqNotificationRules", exports.reqNotificationRules);
  return exports;
}

void say_missing(const char* name, const char* step) {
  std::printf("  (%s is not in the library yet: %s skipped)\n", name, step);
}

// What the callbacks saw. The callbacks run on the library's task thread; main waits here.
struct DemoState {
  std::mutex mutex;  // guards the counts and stdout
  std::condition_variable changed;
  int messages = 0;
  int store_changes = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

DemoState demo_state;

std::string elapsed() {
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - demo_state.started);
  char text[32];
  std::snprintf(text, sizeof text, "[%5.1fs]", seconds.count());
  return text;
}

// A time in seconds since the epoch, as local date and time; the text itself when it is no number.
std::string as_date(const std::string& seconds_text) {
  char* end = nullptr;
  const long long seconds = std::strtoll(seconds_text.c_str(), &end, 10);
  if (seconds_text.empty() || end == nullptr || *end != '\0') return seconds_text;
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  {
    // std::localtime hands out one shared record; callbacks and the main thread both format.
    static std::mutex localtime_mutex;
    std::lock_guard<std::mutex> lock(localtime_mutex);
    const std::tm* found = std::localtime(&time);
    if (found == nullptr) return seconds_text;
    local = *found;
  }
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return seconds_text;
  return text;
}

std::string text_member(jsondoc::JsonDocument& object, const char* key) {
  std::string value;
  object.Get(key, value);
  return value;
}

std::string owner(const std::string& zvid) {
  return zvid.empty() || zvid == "0" ? "device-wide" : "user " + zvid;
}

void on_message(const char* message, void* /*context*/) {
  std::lock_guard<std::mutex> lock(demo_state.mutex);
  if (message == nullptr || *message == '\0') {
    ++demo_state.store_changes;
    std::printf("%s store changed: messages expired or revoked\n", elapsed().c_str());
  } else {
    ++demo_state.messages;
    jsondoc::JsonDocument object(message);
    std::printf("%s new message %s (%s, expires %s)\n", elapsed().c_str(), text_member(object, "nid").c_str(),
                owner(text_member(object, "zvid")).c_str(), as_date(text_member(object, "expire_time")).c_str());
    std::printf("          %s: %s\n", text_member(object, "title").c_str(), text_member(object, "remark").c_str());
  }
  std::fflush(stdout);
  demo_state.changed.notify_all();
}

void on_token_expired() {
  std::lock_guard<std::mutex> lock(demo_state.mutex);
  std::printf("%s the server refused the user's token\n", elapsed().c_str());
  std::fflush(stdout);
}

void quiet_logger(const char* /*line*/) {}

void verbose_logger(const char* line) { std::fprintf(stderr, "  log %s\n", line); }

// Waits until the server's expiry and revocation have reached the host, or until the wait is
// over. True when both came.
bool wait_for_store_changes(int wait_seconds) {
  std::unique_lock<std::mutex> lock(demo_state.mutex);
  return demo_state.changed.wait_for(lock, std::chrono::seconds(wait_seconds), [] {
    return demo_state.store_changes >= tarvik_demo::kExpectedStoreChanges;
  });
}

// Runs a query that writes into a caller buffer and returns the length it needs, growing the
// buffer until the text fits. with_nul: the text is written with its NUL (it fits when the
// length is below the size); otherwise exactly its bytes (it fits when not above the size).
template <class Query>
bool fetch_text(Query query, bool with_nul, std::string& text, int32_t& result) {
  std::vector<char> buffer(4096);
  for (int attempt = 0; attempt < 4; ++attempt) {
    result = query(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (result < 0) return false;
    const bool fits = with_nul ? result < static_cast<int32_t>(buffer.size())
                               : result <= static_cast<int32_t>(buffer.size());
    if (fits) {
      text.assign(buffer.data(), static_cast<std::size_t>(result));
      return true;
    }
    buffer.resize(static_cast<std::size_t>(result) + 1);
  }
  return false;
}

// Lists the stored messages; returns the id of the first unread one (empty when none).
std::string list_stored_messages(const Exports& exports) {
  std::string text;
  int32_t result = 0;
  const bool fetched = fetch_text(
      [&](char* buffer, int32_t size) {
        return exports.queryNotifications("{\"limit\":50,\"asc\":\"true\"}", buffer, size);
      },
      true, text, result);
  if (!fetched) {
    std::printf("  queryNotifications failed (%d)\n", result);
    return "";
  }
  jsondoc::JsonDocument list(text);
  const int32_t count = list.GetArraySize();
  std::printf("stored messages: %d\n", count);
  std::string first_unread;
  for (int32_t i = 0; i < count; ++i) {
    jsondoc::JsonDocument& record = list[static_cast<uint32_t>(i)];
    const std::string nid = text_member(record, "nid");
    const bool unread = text_member(record, "is_read") != "1";
    if (unread && first_unread.empty()) first_unread = nid;
    std::printf("  %s  %-28s %s, %s\n", nid.c_str(), text_member(record, "title").c_str(),
                owner(text_member(record, "zvid")).c_str(), unread ? "unread" : "read");
  }
  return first_unread;
}

void show_unread_count(const Exports& exports) {
  std::printf("unread: %d\n", exports.queryNotificationUnreadCount());
}

void show_rules(const Exports& exports) {
  std::string text;
  int32_t result = 0;
  const bool fetched = fetch_text(
      [&](char* buffer, int32_t size) { return exports.reqNotificationRules(buffer, size, nullptr); }, false,
      text, result);
  if (!fetched) {
    std::printf("  reqNotificationRules failed (%d)\n", result);
    return;
  }
  jsondoc::JsonDocument data(text);
  jsondoc::JsonDocument& list = data["list"];
  const int32_t count = list.GetArraySize();
  std::printf("notification rules: %d\n", count);
  for (int32_t i = 0; i < count; ++i) {
    jsondoc::JsonDocument& rule = list[static_cast<uint32_t>(i)];
    int64_t rid = 0;
    int64_t expire_time = 0;
    rule.Get("rid", rid);
    jsondoc::JsonDocument& rule_template = rule["template"];
    rule_template.Get("expire_time", expire_time);
    std::printf("  rule %lld  %-36s until %s\n", static_cast<long long>(rid),
                text_member(rule_template, "title").c_str(), as_date(std::to_string(expire_time)).c_str());
  }
}

struct Options {
  std::string library = TARVIK_HARNESS_LIBRARY;
  bool verbose = false;
  int wait_seconds = 30;
};

bool parse_options(int argc, char** argv, Options& options) {
  bool library_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--wait" && i + 1 < argc) {
      options.wait_seconds = std::atoi(argv[++i]);
      if (options.wait_seconds <= 0) return false;
    } else if (!library_given && !arg.empty() && arg[0] != '-') {
      options.library = arg;
      library_given = true;
    } else {
      return false;
    }
  }
  return true;
}

// The demo proper, with the library loaded. Returns the exit status.
int run_with_library(const Exports& exports, const Options& options, const std::string& data_dir) {
  if (exports.initSDK == nullptr || exports.releaseSDK == nullptr) {
    std::printf("the library has no initSDK/releaseSDK: nothing to show\n");
    return 1;
  }
  if (exports.setLoggerDelegate != nullptr) {
    exports.setLoggerDelegate(options.verbose ? verbose_logger : quiet_logger);
  }

  const int32_t initialised = exports.initSDK("demo", tarvik_demo::kDemoProductId, tarvik_demo::kDemoClientSign,
                                              "en", "1.0.0", data_dir.c_str(), on_message, nullptr, 0,
                                              on_token_expired);
  if (initialised != RET_OK) {
    std::printf("initSDK failed (%d)\n", initialised);
    return 1;
  }
  std::printf("%s library initialised, data folder %s\n", elapsed().c_str(), data_dir.c_str());

  int status = 0;
  if (exports.bindToken == nullptr) {
    say_missing("bindToken", "binding the user and pulling messages");
  } else {
    const int32_t bound = exports.bindToken(tarvik_demo::kDemoUserId, tarvik_demo::kDemoUserToken);
    if (bound != RET_OK) {
      std::printf("bindToken failed (%d)\n", bound);
      status = 1;
    } else {
      std::printf("%s bound user %d; the library pulls at once\n", elapsed().c_str(), tarvik_demo::kDemoUserId);
      if (exports.startTimeTask == nullptr) {
        say_missing("startTimeTask", "the short pull interval and the wait for expiry and revocation");
      } else {
        // bindToken started the task already; this only shortens its interval.
        const int32_t started = exports.startTimeTask(tarvik_demo::kPullInterval, true);
        if (started != RET_OK && started != RET_ALREADY_RUNNING) {
          std::printf("startTimeTask failed (%d)\n", started);
          status = 1;
        } else {
          std::printf("%s pulling every %d s; waiting for the server to expire and revoke a message\n",
                      elapsed().c_str(), tarvik_demo::kPullInterval);
          std::fflush(stdout);
          if (!wait_for_store_changes(options.wait_seconds)) {
            std::lock_guard<std::mutex> lock(demo_state.mutex);
            std::printf("gave up after %d s: %d messages, %d of %d store changes seen\n", options.wait_seconds,
                        demo_state.messages, demo_state.store_changes, tarvik_demo::kExpectedStoreChanges);
            status = 1;
          }
        }
      }
    }
  }

  if (exports.queryNotifications == nullptr) {
    say_missing("queryNotifications", "the list of stored messages");
  } else {
    const std::string first_unread = list_stored_messages(exports);
    if (exports.queryNotificationUnreadCount == nullptr) {
      say_missing("queryNotificationUnreadCount", "the unread count");
    } else {
      show_unread_count(exports);
      if (exports.clearNotificationUnreadStateById == nullptr) {
        say_missing("clearNotificationUnreadStateById", "marking a message read");
      } else if (!first_unread.empty()) {
        const int32_t cleared = exports.clearNotificationUnreadStateById(first_unread.c_str());
        if (cleared == RET_OK) {
          std::printf("marked %s read\n", first_unread.c_str());
        } else {
          std::printf("clearNotificationUnreadStateById failed (%d)\n", cleared);
          status = 1;
        }
        show_unread_count(exports);
      }
    }
  }
  if (exports.queryNotifications == nullptr && exports.queryNotificationUnreadCount != nullptr) {
    show_unread_count(exports);
  }

  if (exports.reqNotificationRules == nullptr) {
    say_missing("reqNotificationRules", "the notification rules");
  } else {
    show_rules(exports);
  }

  const int32_t released = exports.releaseSDK();
  if (released != RET_OK) {
    std::printf("releaseSDK failed (%d)\n", released);
    status = 1;
  }
  std::printf("%s released the library\n", elapsed().c_str());
  return status;
}

int run(const Options& options) {
  if (std::getenv("TARVIK_HARNESS_PRIMARY_URL") == nullptr) {
    std::fprintf(stderr,
                 "tarvik_demo_host: TARVIK_HARNESS_PRIMARY_URL is not set; start tarvik_notify_server and "
                 "point the library at it (scripts/demo does both)\n");
    return 2;
  }

  // A fresh folder for the store and for the per-user token key, so the demo never touches
  // the user's own key.
  tarvik_test::TempDir work;
  const std::string data_dir = work.file("data");
  const std::string key_home = work.file("xdg");
  std::error_code error;
  if (!std::filesystem::create_directory(data_dir, error) || !std::filesystem::create_directory(key_home, error)) {
    std::fprintf(stderr, "tarvik_demo_host: cannot prepare %s\n", work.path().c_str());
    return 1;
  }
  tarvik_test::set_environment("XDG_DATA_HOME", key_home);

  void* library = tarvik_test::load_library(options.library);
  std::printf("%s loaded %s\n", elapsed().c_str(), options.library.c_str());
  const int status = run_with_library(resolve_exports(library), options, data_dir);
  tarvik_test::unload_library(library);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so that the host's lines and --verbose log lines on stderr interleave in order
  // (the Windows runtime has no line buffering).
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: tarvik_demo_host [--verbose] [--wait SECONDS] [LIBRARY]\n");
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarvik_demo_host: %s\n", error.what());
    return 1;
  }
}
