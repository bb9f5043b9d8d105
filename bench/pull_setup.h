// The loopback server and the client wiring of the pull benchmarks: a test notification
// server that answers every waiting message in one response, and the in-process client
// pointed at it with a device token, so that one pull_msgs_impl(0) is one whole pull.
//
// Thread safety: set up and used from the benchmark run's main thread; the server answers
// on its own threads.
#ifndef TARVIK_BENCH_PULL_SETUP_H
#define TARVIK_BENCH_PULL_SETUP_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/test_server.h"

namespace tarvik_bench {

// The started server, made on first use. Throws std::runtime_error when it cannot start.
tarvik_test::TestServer& pull_server();

// Queues count new sample messages (ids never used before in this process) device-wide.
void queue_messages(tarvik_test::TestServer& server, std::size_t count);

// Points the in-process client at base_url, trusting ca_file, with a device token and the
// server's machine number, so that a pull neither registers nor stops early. Counts the
// messages handed to the host from then on. REQUIRES: the ClientSession exists.
void connect_client(const std::string& base_url, const std::string& ca_file);
// Messages handed to the host's MsgCallback since connect_client (empty texts not counted).
std::size_t messages_received();
void reset_messages_received();

}  // namespace tarvik_bench

#endif
