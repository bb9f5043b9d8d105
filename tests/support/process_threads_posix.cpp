// The process's threads, read from /proc/self/task.
#include "tests/support/process_threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace tarvik_test {

namespace {
std::filesystem::path task_folder(int id) { return "/proc/self/task/" + std::to_string(id); }
}  // namespace

std::size_t thread_count() {
  std::error_code ec;
  const std::filesystem::directory_iterator threads("/proc/self/task", ec);
  return ec ? 0 : static_cast<std::size_t>(std::distance(begin(threads), end(threads)));
}

int kernel_thread_id() { return static_cast<int>(::syscall(SYS_gettid)); }

bool thread_exists(int id) {
  std::error_code ec;
  return std::filesystem::exists(task_folder(id), ec);
}

bool thread_sleeps(int id) {
  // "<id> (<name>) <state> ...": the name may hold blanks and parentheses, the state follows
  // the last ")".
  std::ifstream file(task_folder(id) / "stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string::size_type name_end = stat.rfind(')');
  return name_end != std::string::npos && stat.compare(name_end, 3, ") S") == 0;
}

bool thread_states_known() { return true; }

}  // namespace tarvik_test
