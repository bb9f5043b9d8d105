// initSDK's first line names the version of the DLL that holds the library's code, whatever
// name the host gave the file and however deep the folder it loads it from lies. The test
// program itself carries no version resource, so a lookup that misses the DLL shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/support/temp_dir.h"

namespace tarvik_test {
namespace {

// Where the host puts its copy of the harness DLL: below how many folders, under which name.
struct Placement {
  const char* name;
  int depth;
  const wchar_t* file_name;
};
void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

// Eight such folders make a path well past MAX_PATH (260).
const wchar_t kFolder[] = L"a-folder-whose-name-is-forty-characters";
// Marks a path that the system takes as it stands, without the MAX_PATH limit.
const wchar_t kLongPathPrefix[] = L"\\\\?\\";

// A copy of the harness DLL placed as the Placement says inside a temporary folder, reached
// through \\?\ paths as a host must reach a folder deeper than MAX_PATH; removed again with
// the folders it made.
class PlacedCopy {
 public:
  PlacedCopy(const TempDir& base, const Placement& placement) {
    std::wstring folder = kLongPathPrefix + std::filesystem::path(base.path()).wstring();
    for (int level = 0; level < placement.depth; ++level) {
      folder += L"\\";
      folder += kFolder;
      if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        throw std::runtime_error("CreateDirectoryW: error " + std::to_string(::GetLastError()));
      }
      folders_.push_back(folder);
    }
    file_ = folder + L"\\" + placement.file_name;
    const std::wstring source = std::filesystem::path(TARVIK_HARNESS_LIBRARY).make_preferred().wstring();
    if (!::CopyFileW(source.c_str(), file_.c_str(), TRUE)) {
      throw std::runtime_error("CopyFileW: error " + std::to_string(::GetLastError()));
    }
  }
  ~PlacedCopy() {
    ::DeleteFileW(file_.c_str());
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) ::RemoveDirectoryW(folder->c_str());
  }
  PlacedCopy(const PlacedCopy&) = delete;
  PlacedCopy& operator=(const PlacedCopy&) = delete;

  // The copy's path as UTF-8, for the loader.
  std::string path() const { return std::filesystem::path(file_).string(); }
  // The length of the path without its prefix.
  size_t length() const { return file_.size() - (std::size(kLongPathPrefix) - 1); }

 private:
  std::vector<std::wstring> folders_;
  std::wstring file_;
};

class VersionLineTest : public ::testing::TestWithParam<Placement> {};

TEST_P(VersionLineTest, IsTheVersionOfTheLoadedDllItself) {
  const TempDir base;
  const TempDir data;
  const PlacedCopy copy(base, GetParam());
  if (GetParam().depth > 0) {
    ASSERT_GT(copy.length(), static_cast<size_t>(MAX_PATH));
  }
  {
    HostLibrary lib(copy.path().c_str());
    lib.setLoggerDelegate(record_log_line);
    log_lines().clear();
    ASSERT_EQ(lib.initSDK("brand", 3, "sign", "en", "1.2", data.path().c_str(), nullptr, nullptr, 9, nullptr),
              RET_OK);
    const std::vector<std::string> lines = log_lines().all();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(log_message(lines[0]), "tarvik sdk version=[" TARVIK_PROJECT_VERSION "]");
    EXPECT_EQ(lib.releaseSDK(), RET_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, VersionLineTest,
                         ::testing::Values(Placement{"Renamed", 0, L"notify.dll"},
                                           Placement{"InAFolderDeeperThanMaxPath", 8, L"tarvik.dll"},
                                           Placement{"RenamedInADeepFolder", 8, L"notify.dll"}),
                         [](const ::testing::TestParamInfo<Placement>& info) { return info.param.name; });

}  // namespace
}  // namespace tarvik_test
