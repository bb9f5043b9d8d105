// The locking process as the program tarvik_db_locker, whose standard input and output are
// pipes to this process.
#include <windows.h>

#include <string>

#include "tests/stress/locking_process.h"

namespace tarvik_test {

// Starts the locker program with its standard streams on two pipes: its one-byte answer, L or E,
// comes back through answers, and a byte written to orders makes it commit and end. wait_locked()
// reads the answer, and release() sends the byte, waits and checks the exit code. A null process
// means that the start failed or release() has already run, and both then return false.
struct LockingProcess::Parts {
  HANDLE process = nullptr;
  HANDLE answers = nullptr;  // the child's standard output, read here
  HANDLE orders = nullptr;   // the child's standard input, written here
  ~Parts() {
    for (HANDLE handle : {process, answers, orders}) {
      if (handle != nullptr) CloseHandle(handle);
    }
  }
};

LockingProcess::LockingProcess(const std::string& db_file) : parts_(std::make_unique<Parts>()) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_output = nullptr;
  HANDLE child_input = nullptr;
  if (!CreatePipe(&parts_->answers, &child_output, &inherited, 0)) return;
  if (!CreatePipe(&child_input, &parts_->orders, &inherited, 0)) {
    CloseHandle(child_output);
    return;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(parts_->answers, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parts_->orders, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Both paths are quoted so that a space in either does not split the argument.
  std::string command = std::string("\"") + TARVIK_DB_LOCKER + "\" \"" + db_file + "\"";
  PROCESS_INFORMATION process{};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    parts_->process = process.hProcess;
  }
  // The parent must drop its copies of the child's ends: while it held the write end, a read in
  // wait_locked() would never see the pipe close if the child ended without answering.
  CloseHandle(child_output);
  CloseHandle(child_input);
}

LockingProcess::~LockingProcess() { release(); }

bool LockingProcess::wait_locked() {
  char answer = 0;
  DWORD read = 0;
  return parts_->process != nullptr && ReadFile(parts_->answers, &answer, 1, &read, nullptr) && read == 1 &&
         answer == 'L';
}

bool LockingProcess::release() {
  if (parts_->process == nullptr) return false;
  const char go = 'G';
  DWORD written = 0;
  const bool told = WriteFile(parts_->orders, &go, 1, &written, nullptr) && written == 1;
  const bool waited = WaitForSingleObject(parts_->process, INFINITE) == WAIT_OBJECT_0;
  // Starts as a failure, so release() returns false if the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(parts_->process, &code);
  CloseHandle(parts_->process);
  // Keeps the destructors of LockingProcess and Parts from using the closed handle again.
  parts_->process = nullptr;
  return told && waited && code == 0;
}

}  // namespace tarvik_test
