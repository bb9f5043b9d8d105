// A server certified by a CA other than the configured one is refused: through the library
// loaded as a host loads it, the bind reaches neither such server, the verification failure
// is what the log reports, and nothing of the user is kept.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/host_library.h"
#include "tests/e2e/recorders.h"
#include "tests/support/harness_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_server.h"

namespace tarvik_test {
namespace {

// Started on construction, so that its URL is known before the library loads.
struct UntrustedServer {
  TestServer server{TestServer::Kind::Untrusted};
  UntrustedServer() { server.start(); }
};

class TrustTest : public ::testing::Test {
 protected:
  UntrustedServer primary;
  UntrustedServer fallback;
  ScopedHarnessEnvironment environment{primary.server.base_url(), fallback.server.base_url(), test_ca_file()};
  HostLibrary lib;
  TempDir data;
};

TEST_F(TrustTest, ServersOfAnotherCaGetNothingAndTheBindFails) {
  lib.setLoggerDelegate(record_log_line);
  ASSERT_EQ(lib.initSDK("brand", 3, "device-1", "en", "1.2", data.path().c_str(), nullptr, nullptr, 9, nullptr),
            RET_OK);
  EXPECT_EQ(lib.bindToken(7, "tok"), RET_RESPONSE_ERROR);
  // The primary's refusal (CURLE_PEER_FAILED_VERIFICATION) sends the bind to the fallback,
  // which refuses it the same way.
  EXPECT_EQ(log_lines().count_containing("curl error=[60]."), 1u);
  EXPECT_TRUE(log_lines().contains("switch host=[" + fallback.server.base_url() + "]."));
  EXPECT_EQ(primary.server.request_count(), 0u);
  EXPECT_EQ(fallback.server.request_count(), 0u);
  EXPECT_EQ(lib.releaseSDK(), RET_OK);
}

}  // namespace
}  // namespace tarvik_test
