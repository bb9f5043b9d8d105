// Peak memory per pull size (see pull_memory.h).
#include "bench/pull_memory.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/client_session.h"
#include "bench/pull_setup.h"
#include "client/sync/pull.h"
#include "tarvik/tarvik.h"
#include "tests/support/test_certs.h"

// Finds how much memory one pull needs by starting this executable again for each message count
// and reading the child's peak from a pipe. The parent first runs a child without messages for the
// baseline, then queues the messages of each size on its own server and lets a new child fetch
// them. The child's single output line is the only data that comes back, so its format must match
// on both sides. Growth is judged from one size to the next, which requires sizes that are above
// zero and strictly ascending.
extern char** environ;

namespace tarvik_bench {

const char kPullChildFlag[] = "--pull-memory-child";

namespace {

// Starts this executable in child mode and reads its report; false when it failed.
bool run_child(const std::string& base_url, std::size_t count, long& maxrss_kb) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order: stdout must become the pipe's write end before the
  // original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // Local copies, because the argument array wants writable char pointers that stay valid until
  // the spawn returns.
  std::string self = "/proc/self/exe";
  std::string flag = kPullChildFlag;
  std::string url = base_url;
  std::string ca = tarvik_test::test_ca_file();
  std::string expected = std::to_string(count);
  char* args[] = {self.data(), flag.data(), url.data(), ca.data(), expected.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop would never see the end of the pipe
  // and would hang after the child has exited.
  close(fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  // Also reaps the child. Death by a signal counts as failure, just like a non-zero exit status.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  unsigned long received = 0;
  if (std::sscanf(output.c_str(), "received=%lu maxrss_kb=%ld", &received, &maxrss_kb) != 2) return false;
  // The count must match exactly, so messages still waiting from an earlier run would fail this
  // one. maxrss_kb has meaning only when true is returned.
  return received == count;
}

std::string kb_text(double kb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f KB", kb);
  return text;
}

std::string bytes_text(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f B/msg", bytes);
  return text;
}

// The peak resident size of this process image. getrusage's ru_maxrss would do, but after
// posix_spawn it also holds the parent's peak from before the exec; VmHWM is the new image's.
long peak_resident_kb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  long kb = -1;
  if (status == nullptr) return kb;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The blank in the format matches any run of whitespace, tabs included. Without a match kb
    // stays -1 and getrusage takes over.
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  if (kb < 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    kb = usage.ru_maxrss;
  }
  return kb;
}

}  // namespace

int run_pull_child(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::size_t count = std::strtoul(argv[4], nullptr, 10);
  // The session must exist before connect_client, which overwrites settings of the initialised
  // library.
  ClientSession::get();
  connect_client(argv[2], argv[3]);
  const int32_t pulled = Tarvik::pull_msgs_impl(0);
  // This must be the first thing on stdout, since the parent scans from the start of the output.
  std::printf("received=%zu maxrss_kb=%ld\n", messages_received(), peak_resident_kb());
  std::fflush(stdout);
  return pulled == RET_OK && messages_received() == count ? 0 : 1;
}

void measure_pull_memory(const std::vector<std::size_t>& sizes, std::vector<TextLine>& lines) {
  tarvik_test::TestServer& server = pull_server();
  long baseline_kb = 0;
  if (!run_child(server.base_url(), 0, baseline_kb)) {
    lines.push_back({"pull peak memory", "child failed", "-", "-", "linear", "NO"});
    return;
  }
  std::printf("\nPeak memory of one pull (own process each; baseline without messages %ld KB)\n", baseline_kb);
  std::size_t previous_count = 0;
  long previous_kb = baseline_kb;
  // Negative means that there is no yardstick yet.
  double previous_growth = -1;  // bytes per message of the step before
  int judged = 0;
  bool linear = true;
  for (const std::size_t count : sizes) {
    queue_messages(server, count);
    long kb = 0;
    // The first failing size ends the measurement: later sizes get no line and no verdict is
    // printed.
    if (!run_child(server.base_url(), count, kb)) {
      lines.push_back({"pull " + std::to_string(count) + " peak memory", "child failed", "-", "-", "linear", "NO"});
      return;
    }
    // Growth per message over this step and over the baseline.
    const double step_growth = (static_cast<double>(kb - previous_kb) * 1024.0) /
                               static_cast<double>(count - previous_count);
    const double total_growth = (static_cast<double>(kb - baseline_kb) * 1024.0) / static_cast<double>(count);
    std::string met = "-";
    // For example, with a baseline of 20000 KB, 500 messages after 50 that add 2000 KB give
    // 2048000 / 450 = 4551 B/msg. The step to 5000 may then grow by 4551 * 1.5 + 524288 / 4500 =
    // 6943 B/msg. A peak that shrank gives a negative growth and passes.
    if (previous_growth >= 0) {
      // The slack (512 KB over the step) keeps page, heap and buffer-doubling granularity
      // from deciding.
      const double allowed = previous_growth * 1.5 + 524288.0 / static_cast<double>(count - previous_count);
      const bool ok = step_growth <= allowed;
      ++judged;
      linear = linear && ok;
      met = ok ? "yes" : "NO";
    }
    std::printf("  %6zu messages: peak %8ld KB, +%8.0f KB over baseline, %7.0f B/msg over baseline, "
                "%7.0f B/msg over the previous size\n",
                count, kb, static_cast<double>(kb - baseline_kb), total_growth, step_growth);
    lines.push_back({"pull " + std::to_string(count) + " peak RSS, growth/msg of step", kb_text(static_cast<double>(kb)),
                     kb_text(static_cast<double>(baseline_kb)), bytes_text(step_growth),
                     previous_growth >= 0 ? "linear" : "-", met});
    // A step of less than 1 MB is below what a peak measures well; it serves as no yardstick.
    previous_growth = kb - previous_kb >= 1024 ? step_growth : -1;
    previous_count = count;
    previous_kb = kb;
  }
  if (judged == 0) {
    std::printf("  growth is not judged (no step before another grew by 1 MB or more)\n");
  } else {
    std::printf("  growth is %s\n", linear ? "linear (no step grows faster per message than the one before)"
                                           : "NOT linear");
  }
}

}  // namespace tarvik_bench
