// Protecting the token at rest with DPAPI for the current user.
#include "client/platform/data_protection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarvik::platform {
namespace {

TEST(DataProtectionTest, ProtectedTextsCarryTheMarkAndOpenToTheSameBytes) {
  const std::vector<std::string> clears = {
      "eyJhbGciOiJIUzI1NiJ9.payload.signature",
      "gr\xC3\xBC\xC3\x9F dich \xE4\xBD\xA0\xE5\xA5\xBD",
      std::string("nul\0inside", 10),
      std::string(5000, 'x'),
      "dpapi:v1:looks-marked-already",
  };
  for (const std::string& clear : clears) {
    std::string sealed;
    ASSERT_TRUE(protect_text(clear, sealed)) << clear;
    EXPECT_EQ(sealed.rfind("dpapi:v1:", 0), 0u);
    EXPECT_TRUE(is_protected_text(sealed));
    EXPECT_EQ(sealed.find(clear), std::string::npos);
    // Base64 on one line: the text needs no escaping beyond the store's own.
    EXPECT_EQ(sealed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 9),
              std::string::npos);
    std::string opened = "stale";
    ASSERT_TRUE(unprotect_text(sealed, opened)) << clear;
    EXPECT_EQ(opened, clear);
  }
}

TEST(DataProtectionTest, ClearTextsOfOlderVersionsAreNotMarked) {
  for (const char* clear : {"plain-token", "enc:v1:c2VhbGVk", "dpapi:v2:AAAA", " dpapi:v1:AAAA", ""}) {
    EXPECT_FALSE(is_protected_text(clear)) << clear;
    std::string out = "kept";
    EXPECT_FALSE(unprotect_text(clear, out)) << clear;
  }
}

TEST(DataProtectionTest, TextsThatDoNotOpenAreRefused) {
  std::string sealed;
  ASSERT_TRUE(protect_text("token", sealed));
  const std::vector<std::string> broken = {
      "dpapi:v1:",                       // no blob at all
      "dpapi:v1:%%%%",                   // no base64
      "dpapi:v1:bm90IGEgYmxvYg==",       // base64 of something that is no blob
      sealed.substr(0, sealed.size() / 2),  // cut short
  };
  for (const std::string& text : broken) {
    std::string out;
    EXPECT_FALSE(unprotect_text(text, out)) << text;
  }
}

}  // namespace
}  // namespace Tarvik::platform
