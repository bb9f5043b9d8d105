// open_db on Linux: "/" joins the folder and the file whatever the folder's name holds (a "\"
// is an ordinary character of a Linux name), and the reasons a store that cannot be opened
// is refused with, in the C library's words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/store/database.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"
#include "tests/support/environment.h"

namespace Tarvik {
namespace {

namespace fs = std::filesystem;
using testing::closed_store_with_one_row;
using testing::file_bytes;
using testing::TempDir;

TEST(DbPathTest, SeparatorIsAlwaysSlash) {
  struct Case {
    const char* dir;
    const char* path;
  };
  const Case cases[] = {
      {"data", "data/tarvik.db"},
      {"data/", "data/tarvik.db"},
      {"/var/lib/app", "/var/lib/app/tarvik.db"},
      {"/var/lib/app/", "/var/lib/app/tarvik.db"},
      {"/", "/tarvik.db"},
      {"back\\slash", "back\\slash/tarvik.db"},
      {"ends-with\\", "ends-with\\/tarvik.db"},
      {"\\", "\\/tarvik.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(db_path(c.dir), c.path) << c.dir;
}

TEST(OpenFailureReasonTest, StoreThatCannotBeOpenedSaysWhyInTheSystemsWords) {
  TempDir dir;
  tarvik_test::set_environment("XDG_DATA_HOME", (dir.path() / "keys").string());
  fs::create_directories(dir.path() / "folder" / "tarvik.db");
  fs::create_directories(dir.path() / "link");
  // A link to a file in a folder that does not exist: nothing can be made there.
  ASSERT_EQ(symlink((dir.path() / "gone" / "tarvik.db").c_str(), (dir.path() / "link" / "tarvik.db").c_str()), 0);
  struct Case {
    const char* what;
    fs::path folder;
    const char* os_line;
  };
  const Case cases[] = {
      {"tarvik.db is a folder", dir.path() / "folder", "[error] open_db, os error=[21] Is a directory."},
      {"tarvik.db is a dangling link", dir.path() / "link", "[error] open_db, os error=[2] No such file or directory."},
      {"the folder is missing", dir.path() / "missing", "[error] open_db, os error=[2] No such file or directory."},
  };
  for (const Case& c : cases) {
    const testing::LogCapture log;
    EXPECT_EQ(open_db(c.folder.string()), RET_DB_OPEN_FAILED) << c.what;
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[error] open_db, cannot open the store, error=[14] unable to open database file.",
                               c.os_line}))
        << c.what;
    EXPECT_FALSE(db_is_open()) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(OpenFailureReasonTest, StoreWhoseJournalCannotBeMadeIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const fs::path store = closed_store_with_one_row(dir.path());
  const std::string bytes = file_bytes(store);
  // A link that leads nowhere: reading finds no journal, and the first write cannot make
  // one, since SQLite opens no file through a link.
  const fs::path journal = dir.path() / "tarvik.db-journal";
  ASSERT_EQ(symlink((dir.path() / "gone" / "journal").c_str(), journal.c_str()), 0);
  {
    const testing::LogCapture log;
    EXPECT_EQ(open_db(dir.path().string()), RET_DB_OPEN_FAILED);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[error] sql step, error=[14] unable to open database file.",
                                                     "[error] open_db, the store cannot be written.",
                                                     "[error] open_db, os error=[40] Too many levels of symbolic links."}));
  }
  EXPECT_FALSE(db_is_open());
  EXPECT_EQ(file_bytes(store), bytes);
  EXPECT_TRUE(fs::is_symlink(journal));
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

}  // namespace
}  // namespace Tarvik
