// Open files from /proc/self/fd.
#include "tests/support/open_files.h"

#include <system_error>

namespace tarvik_test {

int open_handle_count(const std::filesystem::path& path) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), link_ec);
    // Each entry is a symbolic link to what the descriptor has open, so path must be spelled as
    // the kernel spells it: absolute, with links resolved.
    if (!link_ec && target == path) ++count;
  }
  return count;
}

}  // namespace tarvik_test
