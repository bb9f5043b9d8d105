// The locking process as a forked child, talking through two pipes.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/stress/locking_process.h"

namespace tarvik_test {

// Forks a child that begins an exclusive transaction on the database and answers one byte, L or E,
// through the locked pipe. The child then blocks on the release pipe until the parent writes a
// byte, commits, and ends with an exit code that release() turns into its result. The destructor
// calls release() too, so an owner that returns early still ends the child.
struct LockingProcess::Parts {
  int locked[2] = {-1, -1};
  int release[2] = {-1, -1};
  pid_t child = -1;
  ~Parts() {
    for (int fd : {locked[0], locked[1], release[0], release[1]}) {
      if (fd >= 0) close(fd);
    }
  }
};

LockingProcess::LockingProcess(const std::string& db_file) : parts_(std::make_unique<Parts>()) {
  if (pipe(parts_->locked) != 0 || pipe(parts_->release) != 0) return;
  // The child touches nothing but its own connection and the pipes.
  parts_->child = fork();
  if (parts_->child == 0) {
    sqlite3* db = nullptr;
    char answer = 'E';
    if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
      answer = 'L';
    }
    if (write(parts_->locked[1], &answer, 1) != 1) _exit(2);
    char go = 0;
    if (read(parts_->release[0], &go, 1) != 1) _exit(3);
    const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // _exit skips the exit handlers and stdio buffers that the child inherited from the parent.
    _exit(answer == 'L' && committed == SQLITE_OK ? 0 : 1);
  }
}

LockingProcess::~LockingProcess() { release(); }

bool LockingProcess::wait_locked() {
  char answer = 0;
  return parts_->child > 0 && read(parts_->locked[0], &answer, 1) == 1 && answer == 'L';
}

bool LockingProcess::release() {
  if (parts_->child <= 0) return false;
  const char go = 'G';
  const bool told = write(parts_->release[1], &go, 1) == 1;
  int status = 0;
  const bool waited = waitpid(parts_->child, &status, 0) == parts_->child;
  // Marks the child as reaped, so a later release(), such as the destructor's, returns at once.
  parts_->child = -1;
  return told && waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarvik_test
