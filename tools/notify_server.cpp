// The demo's local notification server: the test notification server on 127.0.0.1 with
// sample messages and rules, a clock that follows the real one, one message that expires and
// one that the server revokes a few seconds in (tools/demo_timeline.h).
//
// Usage: tarvik_notify_server [--info FILE] [--lifetime SECONDS]
//   Writes the base URL and the path of the CA file to trust, one per line, to FILE (or to
//   stdout), once the server listens. Ends on SIGINT or SIGTERM, or after SECONDS (60).
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/notification_store.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_server.h"
#include "tools/demo_timeline.h"

namespace {

using tarvik_test::MessageElement;
using tarvik_test::NotificationStore;
using tarvik_test::RuleElement;

struct Options {
  std::string info_file;  // empty: stdout
  long lifetime = 60;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--info" && i + 1 < argc) {
      options.info_file = argv[++i];
    } else if (arg == "--lifetime" && i + 1 < argc) {
      char* end = nullptr;
      options.lifetime = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || options.lifetime <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

MessageElement message(const char* id, int64_t create_time, int64_t lifetime, const char* title,
                       const char* remark) {
  MessageElement element;
  element.id = id;
  element.create_time = create_time;
  element.expire_time = lifetime;
  element.title = title;
  element.remark = remark;
  return element;
}

// The sample data, with times around start (the server's clock at its start).
void add_sample_data(NotificationStore& store, int64_t start) {
  constexpr int64_t kDay = 86400;

  MessageElement welcome = message("1900000000000000001", start - 3600, 30 * kDay, "Welcome to tarvik",
                                   "This message is for every user of this device.");
  welcome.h5_url = "https://example.com/welcome";
  store.add_message(0, welcome);

  MessageElement report = message("1900000000000000002", start - 60, 7 * kDay, "Your weekly report is ready",
                                  "Open it to see what changed since last week.");
  report.sticky = 1;
  report.sticky_expire = kDay;
  store.add_message(tarvik_demo::kDemoUserId, report);

  store.add_message(tarvik_demo::kDemoUserId,
                    message(tarvik_demo::kExpiringMessageId, start, tarvik_demo::kExpiringMessageLifetime,
                            "Flash sale", "Ends in a few seconds."));
  store.add_message(tarvik_demo::kDemoUserId,
                    message(tarvik_demo::kRevokedMessageId, start - 120, 7 * kDay, "Maintenance tonight",
                            "Announced by mistake; the server will take it back."));

  RuleElement rate_us;
  rate_us.rid = 101;
  rate_us.create_time = start - kDay;
  rate_us.expire_time = 30 * kDay;
  rate_us.title = "Rate us after the third launch";
  RuleElement upgrade;
  upgrade.rid = 102;
  upgrade.create_time = start - 3600;
  upgrade.expire_time = 7 * kDay;
  upgrade.sticky_expire = 3600;
  upgrade.title = "Upgrade offer on the settings page";
  RuleElement old_survey;  // expired before the demo starts: the library drops it
  old_survey.rid = 103;
  old_survey.create_time = start - 3 * kDay;
  old_survey.expire_time = kDay;
  old_survey.title = "Last month's survey";
  store.set_rules({rate_us, upgrade, old_survey});

  store.set_server_time(start);
}

// Writes the two lines to path through a temporary file, so that a reader that polls for
// the file never sees half of it.
bool write_info(const std::string& path, const std::string& text) {
  if (path.empty()) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0;
  }
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fputs(text.c_str(), file) >= 0;
  const bool closed = std::fclose(file) == 0;
  return written && closed && std::rename(temporary.c_str(), path.c_str()) == 0;
}

int run(const Options& options) {
  // Block the stop signals before the server's threads start, so they inherit the mask and
  // the main loop alone takes the signals with sigtimedwait.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr) != 0) {
    std::fprintf(stderr, "tarvik_notify_server: cannot block the stop signals\n");
    return 1;
  }

  const int64_t start = static_cast<int64_t>(std::time(nullptr));
  tarvik_test::TestServer server;
  add_sample_data(server.store(), start);
  server.start();

  if (!write_info(options.info_file, server.base_url() + "\n" + tarvik_test::test_ca_file() + "\n")) {
    std::fprintf(stderr, "tarvik_notify_server: cannot write %s: %s\n", options.info_file.c_str(),
                 std::strerror(errno));
    return 1;
  }

  bool revoked = false;
  for (;;) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    server.store().set_server_time(now);
    if (!revoked && now - start >= tarvik_demo::kRevokeAfter) {
      server.store().set_revoke_msg_ids({tarvik_demo::kRevokedMessageId});
      revoked = true;
    }
    if (now - start >= options.lifetime) break;

    const timespec tick{1, 0};
    const int signal = sigtimedwait(&stop_signals, nullptr, &tick);
    if (signal == SIGINT || signal == SIGTERM) break;
  }
  server.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: tarvik_notify_server [--info FILE] [--lifetime SECONDS]\n");
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarvik_notify_server: %s\n", error.what());
    return 1;
  }
}
