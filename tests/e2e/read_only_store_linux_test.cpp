// A store that cannot be written is refused by initSDK, and the file is left as it was. File
// modes bind only an unprivileged user (root ignores them), so each initSDK runs in a forked
// child that loads the library and, when the suite runs as root, then drops to the user
// nobody; run as an ordinary user, the child stays that user.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/support/temp_dir.h"

namespace tarvik_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The user the children run as.
uid_t child_user() { return geteuid() == 0 ? kNobody : geteuid(); }
gid_t child_group() { return getegid() == 0 ? kNobody : getegid(); }

// What one child's initSDK (and releaseSDK after a success) answered and logged.
struct ChildRun {
  bool ran = false;  // the child became the unprivileged user and reported back
  int init = 0;
  int release = 0;
  std::vector<std::string> messages;  // the log lines without their tag and thread
};

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) _exit(3);
    done += static_cast<size_t>(n);
  }
}

// In the child: loads the library, becomes the unprivileged user, calls initSDK on dir (and
// releaseSDK when it succeeded) and writes the results and its log lines to fd, one a line.
[[noreturn]] void child_init(int fd, const std::string& dir, const std::string& keys) {
  // A child stuck in the library is ended by the signal, so the test's wait for its report
  // ends too, and no child outlives the test holding its output open.
  alarm(60);
  setenv("XDG_DATA_HOME", keys.c_str(), 1);
  HostLibrary lib;
  lib.setLoggerDelegate(record_log_line);
  if (getuid() != child_user()) {
    const gid_t group = child_group();
    const uid_t user = child_user();
    if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0) {
      _exit(2);
    }
  }
  log_lines().clear();
  const int init = lib.initSDK("brand", 3, "sign", "en", "1.2", dir.c_str(), nullptr, nullptr, 9, nullptr);
  const int release = init == 0 ? lib.releaseSDK() : 0;
  std::string report = std::to_string(init) + "\n" + std::to_string(release) + "\n";
  for (const std::string& line : log_lines().all()) report += log_message(line) + "\n";
  write_all(fd, report);
  _exit(0);
}

ChildRun run_child_init(const std::string& dir, const std::string& keys) {
  ChildRun run;
  int channel[2];
  if (pipe(channel) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    child_init(channel[1], dir, keys);
  }
  close(channel[1]);
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(report.substr(start, end - start));
  }
  if (lines.size() < 2) return run;
  run.ran = true;
  run.init = std::atoi(lines[0].c_str());
  run.release = std::atoi(lines[1].c_str());
  run.messages.assign(lines.begin() + 2, lines.end());
  return run;
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of the children's own, with a store that the first child made in it.
class ReadOnlyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder is its creator's alone; the children must reach inside it.
    ASSERT_EQ(chown(base_.path().c_str(), child_user(), child_group()), 0);
    ASSERT_TRUE(fs::create_directory(folder_));
    ASSERT_TRUE(fs::create_directory(keys_));
    for (const fs::path& made : {folder_, keys_}) {
      ASSERT_EQ(chown(made.c_str(), child_user(), child_group()), 0);
    }
    const ChildRun made = run_child_init(folder_.string(), keys_.string());
    ASSERT_TRUE(made.ran) << "the child could not become user " << child_user();
    ASSERT_EQ(made.init, 0);
    ASSERT_EQ(made.release, 0);
    ASSERT_TRUE(fs::exists(store()));
  }
  void TearDown() override {
    // Writable again, so that the folder can be removed by an ordinary user.
    chmod(folder_.c_str(), 0700);
    chmod(store().c_str(), 0600);
  }

  fs::path store() const { return folder_ / "tarvik.db"; }

  // initSDK in the store's folder refuses the store with these last lines, and leaves the
  // file, and the folder, as they were.
  void expect_refused(const std::vector<std::string>& last_lines) {
    const std::string bytes = file_bytes(store());
    struct stat before {};
    ASSERT_EQ(stat(store().c_str(), &before), 0);
    const ChildRun refused = run_child_init(folder_.string(), keys_.string());
    ASSERT_TRUE(refused.ran);
    EXPECT_EQ(refused.init, 102);
    ASSERT_GE(refused.messages.size(), last_lines.size());
    EXPECT_EQ(std::vector<std::string>(refused.messages.end() - static_cast<long>(last_lines.size()),
                                       refused.messages.end()),
              last_lines);
    struct stat after {};
    ASSERT_EQ(stat(store().c_str(), &after), 0);
    EXPECT_EQ(file_bytes(store()), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder_)) entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<fs::path>{"tarvik.db"});
  }

  TempDir base_;
  const fs::path folder_ = fs::path(base_.path()) / "data";
  const fs::path keys_ = fs::path(base_.path()) / "keys";
};

TEST_F(ReadOnlyStoreTest, ReadOnlyFileIsRefused) {
  ASSERT_EQ(chmod(store().c_str(), 0444), 0);
  expect_refused({"open_db, the store is read-only.", "initSDK, error=[102]."});
}

TEST_F(ReadOnlyStoreTest, WritableFileInAReadOnlyFolderIsRefused) {
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  // SQLite cannot make its rollback journal beside the file.
  expect_refused({"sql step, error=[1544] attempt to write a readonly database.",
                  "open_db, the store cannot be written.", "initSDK, error=[102]."});
}

}  // namespace
}  // namespace tarvik_test
