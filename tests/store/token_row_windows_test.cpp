// The token row with the Windows protection: a protected token that does not open, whether
// sealed under a secret this user does not hold or damaged in its text form, loads as an
// empty token and leaves the rest of the row as it was.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "client/store/escape.h"
#include "client/store/token_row.h"
#include "tarvik/tarvik.h"
#include "tests/store/store_test_support.h"

namespace Tarvik {
namespace {

using testing::SideDb;
using testing::TokenFields;
using testing::set_token_fields;
using testing::token_fields;

using TokenSealTest = testing::StoreTest;

std::string base64(const BYTE* data, DWORD size) {
  DWORD length = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!CryptBinaryToStringA(data, size, flags, nullptr, &length)) return "";
  std::vector<char> text(length + 1, '\0');
  if (!CryptBinaryToStringA(data, size, flags, text.data(), &length)) return "";
  return std::string(text.data(), length);
}

// A real DPAPI blob of this user, sealed with extra entropy that the library does not know:
// like another user's blob, it cannot be opened here.
std::string sealed_under_another_secret(const std::string& clear) {
  DATA_BLOB input{static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
  char secret[] = "another secret";
  DATA_BLOB entropy{sizeof secret, reinterpret_cast<BYTE*>(secret)};
  DATA_BLOB sealed{0, nullptr};
  if (!CryptProtectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
    ADD_FAILURE() << "CryptProtectData failed";
    return "";
  }
  const std::string text = base64(sealed.pbData, sealed.cbData);
  LocalFree(sealed.pbData);
  return "dpapi:v1:" + text;
}

TEST_F(TokenSealTest, ProtectedTokenThatDoesNotOpenLoadsEmpty) {
  const std::string plain_base64 = "dpapi:v1:" + base64(reinterpret_cast<const BYTE*>("not a blob"), 10);
  const std::vector<std::string> values = {
      sealed_under_another_secret("their token"), "dpapi:v1:", "dpapi:v1:!!!not base64!!!", plain_base64};
  for (const std::string& value : values) {
    {
      SideDb side(db_file());
      side.exec("delete from T_TOKEN");
      sqlite3_stmt* statement = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(side.get(),
                                   "insert into T_TOKEN (zvid, devid, token, machine_no) values (4, 'dev', ?, 'm')",
                                   -1, &statement, nullptr),
                SQLITE_OK);
      sqlite3_bind_text(statement, 1, sql_escape(value).c_str(), -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_finalize(statement);
    }
    set_token_fields({1, "x", "stale", "y"});
    ASSERT_EQ(load_token(), RET_OK) << value;
    EXPECT_EQ(token_fields(), (TokenFields{4, "dev", "", "m"})) << value;
  }
}

}  // namespace
}  // namespace Tarvik
