// Protecting the token at rest under the user's own key.
#include "client/platform/data_protection.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace Tarvik::platform {
namespace {

namespace fs = std::filesystem;

// Seals texts with protect_text, opens them with unprotect_text and checks the key file the two
// share. The key lives under XDG_DATA_HOME, or under HOME when that is not set, and is made at the
// first use. Each test gets a fresh temporary folder as its data home, so it starts without a key
// and never touches the user's own. The place is looked up again at each call, which lets a test
// act as another user by changing the variable.
class DataProtectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp();
    use_data_home(root_ / "data");
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot break the test
    // run.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static fs::path make_temp() {
    // mkdtemp writes the final name over the X characters, so it needs a string that can be
    // changed, and the same string is then the result.
    std::string pattern = (fs::temp_directory_path() / "tarvik-dp-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
  }
  void use_data_home(const fs::path& home) { tarvik_test::set_environment("XDG_DATA_HOME", home.string()); }
  fs::path key_path() const { return root_ / "data" / "tarvik" / "token.key"; }

  fs::path root_;
};

// The marked text at the end of the list must be sealed like any other and not passed through as
// if already protected.
TEST_F(DataProtectionTest, ProtectedTextsOpenToTheSameBytes) {
  const std::vector<std::string> clears = {
      "",
      "eyJhbGciOiJIUzI1NiJ9.payload.signature",
      "gr\xC3\xBC\xC3\x9F dich \xE4\xBD\xA0\xE5\xA5\xBD",
      std::string("nul\0inside", 10),
      std::string(5000, 'x'),
      "enc:v1:looks-marked-already",
  };
  for (const std::string& clear : clears) {
    std::string sealed;
    ASSERT_TRUE(protect_text(clear, sealed)) << clear;
    EXPECT_TRUE(is_protected_text(sealed));
    EXPECT_EQ(sealed.rfind("enc:v1:", 0), 0u);
    // The empty text is found in any string, so searching for it would always fail; the longer
    // ones must not be readable in the sealed form.
    if (clear.size() > 8) {
      EXPECT_EQ(sealed.find(clear), std::string::npos);
    }
    // Old content shows that the output is replaced and not appended to, also when the clear text
    // is empty.
    std::string opened = "stale";
    ASSERT_TRUE(unprotect_text(sealed, opened)) << clear;
    EXPECT_EQ(opened, clear);
  }
}

// If equal tokens gave equal sealed texts, anyone reading the stored form could tell that a token
// had not changed.
TEST_F(DataProtectionTest, SameTokenSealsDifferentlyEachTime) {
  std::string first, second;
  ASSERT_TRUE(protect_text("token", first));
  ASSERT_TRUE(protect_text("token", second));
  EXPECT_NE(first, second);
}

TEST_F(DataProtectionTest, TextUnderAnotherUsersKeyDoesNotOpen) {
  std::string sealed;
  ASSERT_TRUE(protect_text("secret-token", sealed));
  // A new data home means a new key. The text then fails to open, and the caller's output stays as
  // it was.
  use_data_home(root_ / "other-user");
  std::string opened = "unchanged";
  EXPECT_FALSE(unprotect_text(sealed, opened));
  EXPECT_EQ(opened, "unchanged");
}

TEST_F(DataProtectionTest, DamagedOrUnmarkedTextsDoNotOpen) {
  std::string sealed;
  ASSERT_TRUE(protect_text("secret-token", sealed));
  std::string flipped = sealed;
  // Picks A, or B where an A already stands, so the character always changes but remains valid
  // base64. The refusal then has to come from the content and not from the decoding.
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
  // Dropping four characters removes one whole base64 group, so the rest still decodes. The other
  // texts have an empty, short or malformed payload, or lack the full marker.
  const std::vector<std::string> bad = {
      flipped,
      sealed.substr(0, sealed.size() - 4),
      "enc:v1:",
      "enc:v1:AAAA",
      "enc:v1:not base64 at all!",
      "secret-token",
      sealed.substr(1),
  };
  for (const std::string& text : bad) {
    std::string opened;
    EXPECT_FALSE(unprotect_text(text, opened)) << text;
  }
}

TEST_F(DataProtectionTest, KeyFileIsPrivateToTheUser) {
  std::string sealed;
  ASSERT_TRUE(protect_text("t", sealed));
  struct stat folder, file;
  ASSERT_EQ(stat(key_path().parent_path().c_str(), &folder), 0);
  ASSERT_EQ(stat(key_path().c_str(), &file), 0);
  // Only the permission bits are compared; st_mode also holds the file type.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(file.st_size, 32);
}

// A key written anew would make the tokens sealed earlier impossible to open. The unchanged write
// time shows that neither call touched the file.
TEST_F(DataProtectionTest, KeyIsKeptAcrossUses) {
  std::string sealed;
  ASSERT_TRUE(protect_text("t", sealed));
  const auto before = fs::last_write_time(key_path());
  std::string again, opened;
  ASSERT_TRUE(protect_text("u", again));
  ASSERT_TRUE(unprotect_text(sealed, opened));
  EXPECT_EQ(opened, "t");
  EXPECT_EQ(fs::last_write_time(key_path()), before);
}

TEST_F(DataProtectionTest, ConcurrentFirstUseMakesOneKey) {
  constexpr int kThreads = 16;
  std::vector<std::string> sealed(kThreads);
  // Elements of a vector of bool share bytes, so threads setting neighbouring ones would race;
  // separate ints do not.
  std::vector<int> ok(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] { ok[i] = protect_text("token-" + std::to_string(i), sealed[i]); });
  }
  for (std::thread& t : threads) t.join();
  // Every text sealed during the race opens under the one key that stayed.
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(ok[i]);
    std::string opened;
    ASSERT_TRUE(unprotect_text(sealed[i], opened)) << i;
    EXPECT_EQ(opened, "token-" + std::to_string(i));
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(key_path().parent_path())) {
    (void)entry;
    ++files;
  }
  // Only the key may remain in the folder; the threads that lost the race must leave no other
  // files behind.
  EXPECT_EQ(files, 1);
}

TEST_F(DataProtectionTest, HomeIsUsedWithoutDataHome) {
  tarvik_test::unset_environment("XDG_DATA_HOME");
  tarvik_test::set_environment("HOME", (root_ / "home").string());
  std::string sealed;
  ASSERT_TRUE(protect_text("t", sealed));
  EXPECT_TRUE(fs::exists(root_ / "home" / ".local" / "share" / "tarvik" / "token.key"));
}

// With neither variable set the call has to fail and leave the output alone, so a caller cannot
// take the clear token for a sealed one.
TEST_F(DataProtectionTest, NoKeyWithoutAnyDataFolder) {
  tarvik_test::unset_environment("XDG_DATA_HOME");
  tarvik_test::unset_environment("HOME");
  std::string sealed = "unchanged";
  EXPECT_FALSE(protect_text("t", sealed));
  EXPECT_EQ(sealed, "unchanged");
}

TEST_F(DataProtectionTest, UnreadableKeyPlaceRefusesToProtect) {
  // A regular file where the key folder belongs: no key can be made or read.
  fs::create_directories(root_ / "data");
  std::FILE* blocker = std::fopen((root_ / "data" / "tarvik").c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  std::string sealed = "unchanged";
  EXPECT_FALSE(protect_text("t", sealed));
  EXPECT_EQ(sealed, "unchanged");
}

}  // namespace
}  // namespace Tarvik::platform
