// Shared pieces of the network tests: a record of the library's log lines, and a fixture with
// a primary and a fallback test server that the client's host list points at, trusting the
// test CA.
#ifndef TARVIK_TESTS_NET_NET_TEST_FIXTURE_H
#define TARVIK_TESTS_NET_NET_TEST_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/net/host_list.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_server.h"
#include "tests/support/environment.h"

namespace Tarvik {
namespace net_test {

// Log lines without their level tag and thread prefix: "[error] (123) curl error=[7]."
// is kept as "[error] curl error=[7].".
inline std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

inline void record_log_line(const char* line) {
  std::string text = line;
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(") ", open);
  if (open != std::string::npos && close != std::string::npos) {
    text = text.substr(0, open) + text.substr(close + 2);
  }
  log_lines().push_back(text);  // the logger calls us under logger_mutex
}

inline void start_log_capture() {
  std::lock_guard<std::mutex> lock(logger_mutex);
  log_lines().clear();
  logger_delegate = record_log_line;
}

inline std::vector<std::string> captured_log() {
  std::lock_guard<std::mutex> lock(logger_mutex);
  return log_lines();
}

inline bool logged(const std::string& line) {
  for (const std::string& each : captured_log()) {
    if (each == line) return true;
  }
  return false;
}

// The header lines of request that also appear in wanted, in the order they arrived.
inline std::vector<std::string> lines_among(const tarvik_test::ReceivedRequest& request,
                                            const std::vector<std::string>& wanted) {
  std::vector<std::string> found;
  for (const std::string& line : request.header_lines) {
    for (const std::string& want : wanted) {
      if (line == want) found.push_back(line);
    }
  }
  return found;
}

// Two trusted servers, started, with host_list pointing at them (primary first) and the
// test CA as the deployment's CA file. Tests may replace host_list.hosts.
class TwoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_log_capture();
    tarvik_test::set_environment("TARVIK_HARNESS_CA_FILE", tarvik_test::test_ca_file());
    primary_.start();
    fallback_.start();
    host_list.hosts = {primary_.base_url(), fallback_.base_url()};
    host_list.index = 0;
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.exiting = false;
  }
  void TearDown() override {
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = nullptr;
  }

  static std::string refusing_url() {
    return "https://127.0.0.1:" + std::to_string(tarvik_test::unused_local_port());
  }

  tarvik_test::TestServer primary_;
  tarvik_test::TestServer fallback_;
};

}  // namespace net_test
}  // namespace Tarvik

#endif
