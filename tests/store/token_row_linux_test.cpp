// The token row with the Linux protection: a row sealed under another user's key, and a
// user whose key folder cannot be found.
#include <gtest/gtest.h>

#include <string>

#include "client/store/token_row.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"
#include "tests/support/environment.h"

namespace Tarvik {
namespace {

using testing::SideDb;
using testing::TokenFields;
using testing::set_token_fields;
using testing::token_fields;

using TokenKeyTest = testing::StoreTest;

TEST_F(TokenKeyTest, RowProtectedUnderAnotherKeyLoadsAnEmptyToken) {
  set_token_fields({4, "dev", "mine", "m"});
  ASSERT_EQ(save_token(), RET_OK);
  tarvik_test::set_environment("XDG_DATA_HOME", (dir_.path() / "another-user").string());
  set_token_fields({});
  ASSERT_EQ(load_token(), RET_OK);
  EXPECT_EQ(token_fields(), (TokenFields{4, "dev", "", "m"}));
}

TEST_F(TokenKeyTest, TokenThatCannotBeProtectedLeavesTheRowAlone) {
  set_token_fields({4, "dev", "first", "m"});
  ASSERT_EQ(save_token(), RET_OK);
  SideDb side(db_file());
  const std::string before = side.text("select id || zvid || devid || token || machine_no from T_TOKEN");
  tarvik_test::unset_environment("XDG_DATA_HOME");
  tarvik_test::unset_environment("HOME");
  set_token_fields({8, "dev2", "second", "m2"});
  EXPECT_EQ(save_token(), RET_ERROR);
  EXPECT_EQ(side.text("select id || zvid || devid || token || machine_no from T_TOKEN"), before);
}

}  // namespace
}  // namespace Tarvik
