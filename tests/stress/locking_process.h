// A second process that holds a database file under an exclusive SQLite lock until told to
// let go, for the tests of a store that meets another process's lock
// (locking_process_posix.cpp: a forked child; locking_process_windows.cpp: the program
// tarvik_db_locker, since Windows locks files per process as SQLite's Windows layer uses them).
//
// Thread safety: one owner.
#ifndef TARVIK_TESTS_STRESS_LOCKING_PROCESS_H
#define TARVIK_TESTS_STRESS_LOCKING_PROCESS_H

#include <memory>
#include <string>

namespace tarvik_test {

class LockingProcess {
 public:
  // Starts the process, which opens db_file and takes the lock. Create it while the library
  // is idle, so that no SQLite lock of this process is held.
  explicit LockingProcess(const std::string& db_file);
  ~LockingProcess();  // lets go, as release() does
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;

  // True once the process holds the lock.
  bool wait_locked();
  // Lets go of the lock and waits for the process; true when it committed and ended well.
  bool release();

 private:
  struct Parts;  // the platform's handles of the process and its two pipes
  std::unique_ptr<Parts> parts_;
};

}  // namespace tarvik_test

#endif
