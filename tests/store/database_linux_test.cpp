// open_db's path on Linux: "/" joins the folder and the file whatever the folder's name
// holds; a "\" is an ordinary character of a Linux name.
#include <gtest/gtest.h>

#include "client/store/database.h"

namespace Tarvik {
namespace {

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

}  // namespace
}  // namespace Tarvik
