// open_db on Windows: the separator rule, every spelling of a folder that it allows (either
// separator, a final separator or none, a UTF-8 name) reaching the same tarvik.db in it, and
// a store file that Windows keeps from being written.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/platform/os_error.h"
#include "client/store/database.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"
#include "tests/support/environment.h"

namespace Tarvik {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::TempDir;

TEST(DbPathTest, SeparatorFollowsTheSlashRule) {
  struct Case {
    const char* dir;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\Users\\me\\data", "C:\\Users\\me\\data\\tarvik.db"},
      {"C:\\Users\\me\\data\\", "C:\\Users\\me\\data\\tarvik.db"},
      {"data", "data\\tarvik.db"},
      {"/var/lib/app", "/var/lib/app/tarvik.db"},
      {"/var/lib/app/", "/var/lib/app/tarvik.db"},
      {"/", "/tarvik.db"},
      // A "/" anywhere picks "/", even when the text ends with "\".
      {"/mnt/share\\", "/mnt/share\\/tarvik.db"},
      {"C:\\mixed/dir", "C:\\mixed/dir/tarvik.db"},
      {"\\", "\\tarvik.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(db_path(c.dir), c.path) << c.dir;
}

std::string with_slashes(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

TEST(WindowsPathTest, EverySpellingOfTheFolderOpensTheOneFileInIt) {
  TempDir temp;
  tarvik_test::set_environment("XDG_DATA_HOME", (temp.path() / "keys").string());
  // A folder with a name beyond ASCII, spelled in UTF-8 as hosts pass it.
  const fs::path folder = temp.path() / fs::u8path("data-\xC3\xBC-\xE6\x95\xB0\xE6\x8D\xAE");
  fs::create_directories(folder);
  const std::string back = folder.u8string();
  ASSERT_EQ(back.find('/'), std::string::npos) << back;
  const std::string spellings[] = {
      back,                       // "\" added
      back + "\\",                // ends with "\" already
      with_slashes(back),         // "/" added
      with_slashes(back) + "/",   // ends with "/" already
      back + "/",                 // a "/" at the end of a backslashed path
      with_slashes(back) + "\\",  // a "/" inside picks "/", after the final "\"
  };
  for (const std::string& dir : spellings) {
    ASSERT_EQ(open_db(dir), RET_OK) << dir;
    ASSERT_EQ(exec_sql("insert into T_NOTIFICATION (nid) values (?)", {SqlValue::text(dir)}), RET_OK) << dir;
    close_db();
  }
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "tarvik.db");
  }
  EXPECT_EQ(entries, 1u);
  testing::SideDb side(folder / "tarvik.db");
  EXPECT_EQ(side.number("select count(*) from T_NOTIFICATION"), 6);
}

TEST(ReadOnlyStoreTest, FileWithTheReadOnlyAttributeIsRefusedAndLeftAsItWas) {
  TempDir temp;
  tarvik_test::set_environment("XDG_DATA_HOME", (temp.path() / "keys").string());
  const std::string folder = temp.path().u8string();
  ASSERT_EQ(open_db(folder), RET_OK);
  close_db();
  const fs::path file = temp.path() / "tarvik.db";
  ASSERT_TRUE(SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  // Wine keeps the attribute as the file's mode, which root ignores.
  const HANDLE writer = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writer != INVALID_HANDLE_VALUE) {
    CloseHandle(writer);
    SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "the read-only attribute does not keep this process from writing";
  }
  const std::string bytes = file_bytes(file);
  {
    const testing::LogCapture log;
    EXPECT_EQ(open_db(folder), RET_DB_OPEN_FAILED);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[error] open_db, the store is read-only."});
  }
  EXPECT_FALSE(db_is_open());
  EXPECT_EQ(file_bytes(file), bytes);
  EXPECT_TRUE(SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(OpenFailureReasonTest, StoreThatCannotBeOpenedSaysWhy) {
  TempDir temp;
  tarvik_test::set_environment("XDG_DATA_HOME", (temp.path() / "keys").string());
  fs::create_directories(temp.path() / "folder" / "tarvik.db");
  struct Case {
    const char* what;
    fs::path folder;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // SQLite finds the folder before it opens anything.
      {"tarvik.db is a folder", temp.path() / "folder",
       {"[error] open_db, cannot open the store, error=[526] unable to open database file.",
        "[error] open_db, the store's path is a folder."}},
      {"the folder is missing", temp.path() / "missing",
       {"[error] open_db, cannot open the store, error=[14] unable to open database file.",
        "[error] open_db, os error=[3] " + platform::os_error_text(ERROR_PATH_NOT_FOUND) + "."}},
  };
  for (const Case& c : cases) {
    const testing::LogCapture log;
    EXPECT_EQ(open_db(c.folder.u8string()), RET_DB_OPEN_FAILED) << c.what;
    EXPECT_EQ(log.lines(), c.lines) << c.what;
    EXPECT_FALSE(db_is_open()) << c.what;
  }
}

}  // namespace
}  // namespace Tarvik
