// A configured CA file is the only source of trust. The test gives the default CA directory
// a CA of its own: in a private mount namespace of the test's thread, a folder holding the
// untrusted test CA is bind-mounted over it. The machine's real directory is never touched:
// the namespace's mounts are made private before anything is mounted, and it ends with the
// test process.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/net/transport.h"
#include "tests/net/net_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace Tarvik {
namespace {

using tarvik_test::TestServer;

constexpr char kDefaultCaDirectory[] = "/etc/ssl/certs";

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name under which OpenSSL looks a CA up in a CA directory: its subject hash and ".0".
std::string hashed_name(const std::string& pem_file) {
  FILE* file = std::fopen(pem_file.c_str(), "r");
  if (file == nullptr) return "";
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (cert == nullptr) return "";
  char name[32];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

class CaTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_test::start_log_capture();
    // Only this thread moves to the new namespace; the servers' threads keep the real one.
    original_namespace_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original_namespace_, 0) << std::strerror(errno);
    if (unshare(CLONE_NEWNS) != 0) {
      GTEST_SKIP() << "no private mount namespace here (" << std::strerror(errno) << ")";
    }
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    // The untrusted CA as a system CA: hashed in the directory, and as the default bundle.
    const std::string ca = file_text(tarvik_test::untrusted_ca_file());
    const std::string name = hashed_name(tarvik_test::untrusted_ca_file());
    ASSERT_FALSE(name.empty());
    std::ofstream(system_cas_.file(name)) << ca;
    std::ofstream(system_cas_.file("ca-certificates.crt")) << ca;
    ASSERT_EQ(mount(system_cas_.path().c_str(), kDefaultCaDirectory, nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    ASSERT_EQ(file_text(std::string(kDefaultCaDirectory) + "/" + name), ca);
    server_.start();
  }

  void TearDown() override {
    server_.stop();
    if (original_namespace_ >= 0) {
      EXPECT_EQ(setns(original_namespace_, CLONE_NEWNS), 0) << std::strerror(errno);
      close(original_namespace_);
    }
  }

  int32_t get_with_ca_file(const std::string& ca_file) {
    ::setenv("TARVIK_HARNESS_CA_FILE", ca_file.c_str(), 1);
    HttpOptions options;
    options.timeout_ms = 5000;
    int32_t status = 0;
    int32_t result = -1;
    curl_http_get((server_.base_url() + "/v1/qrn/rule/messages").c_str(), &options, status, result);
    return result;
  }

  int original_namespace_ = -1;
  tarvik_test::TempDir system_cas_;
  TestServer server_{TestServer::Kind::Untrusted};
};

TEST_F(CaTrustTest, ServerOfASystemCaIsRefusedWhenACaFileIsConfigured) {
  // libcurl's own source trusts the system CA, which shows the mount took effect.
  EXPECT_EQ(get_with_ca_file(""), 0);
  EXPECT_EQ(get_with_ca_file(tarvik_test::test_ca_file()), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(server_.request_count(), 1u);
}

}  // namespace
}  // namespace Tarvik
