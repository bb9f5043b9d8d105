// The temporary folder fixture.
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace tarvik_test {

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The remainder keeps the number between 0 and 999999999. A name that is taken costs one
    // attempt, and the next one draws a new number.
    const std::filesystem::path candidate = base / ("tarvik-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // create_directory is false when the name exists: another fixture's folder is never taken.
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

std::string TempDir::file(const std::string& name) const {
  // An absolute name would replace the folder instead of being joined to it, so name must be
  // relative.
  return (std::filesystem::path(path_) / name).string();
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tarvik_test
