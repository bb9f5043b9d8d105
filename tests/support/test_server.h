// The test notification server: HTTPS on 127.0.0.1 at a port chosen at run time, answering
// the notification interface from its own in-memory store, with responses that a test can
// script per path and a record of every request it received. Start two for a primary and a
// fallback.
//
// Use:
//   tarvik_test::TestServer server;
//   server.start();
//   server.store().add_message(0, tarvik_test::MessageElement{"1234567890123456789"});
//   server.script("/v1/qrn/token/bind", ScriptedResponse::with_code("141000"));
//   ... the client talks to server.base_url() trusting test_ca_file() ...
//   server.requests()  // what arrived, in order
//
// Thread safety: every member function but start() and stop() may be called from any thread
// while the server runs.
#ifndef TARVIK_TESTS_SUPPORT_TEST_SERVER_H
#define TARVIK_TESTS_SUPPORT_TEST_SERVER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_exchange.h"
#include "tests/support/notification_store.h"

namespace tarvik_test {

class HttpListener;

class TestServer {
 public:
  enum class Kind {
    Trusted,    // HTTPS with a certificate of the test CA
    Untrusted,  // HTTPS with a certificate of the untrusted CA
    PlainHttp,  // no TLS at all; a target for redirect tests
  };

  explicit TestServer(Kind kind = Kind::Trusted);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Starts listening. Throws std::runtime_error on failure. REQUIRES: not started.
  void start();
  // Stops and joins every thread; a request still being delayed gets no answer.
  void stop();

  // "https://127.0.0.1:PORT" ("http://..." for Kind::PlainHttp), no trailing slash.
  std::string base_url() const;
  uint16_t port() const;

  // Scripts the next answer for path (without query): each call queues one answer, used
  // once, in order. Queued answers come before a standing one and before the store.
  void script(const std::string& path, const ScriptedResponse& response);
  // A standing answer for path, for every request once the queue is empty.
  void script_always(const std::string& path, const ScriptedResponse& response);
  void clear_scripts();

  // Every request received so far, in the order they were complete.
  std::vector<ReceivedRequest> requests() const;
  std::vector<ReceivedRequest> requests_to(const std::string& path) const;
  std::size_t request_count() const;
  // What happened to the requests to paths, in order: "received <path>" once a request was
  // complete, "answered <path>" as its answer began to leave (after any delay).
  std::vector<std::string> exchanges(const std::vector<std::string>& paths) const;
  // Forgets the requests and the exchanges.
  void clear_requests();

  // The notification state behind unscripted answers.
  NotificationStore& store() { return store_; }

 private:
  ScriptedResponse handle(const ReceivedRequest& request);
  void answering(const ReceivedRequest& request);

  Kind kind_;
  NotificationStore store_;
  mutable std::mutex mutex_;  // guards the scripts and the record
  std::map<std::string, std::deque<ScriptedResponse>> queued_;
  std::map<std::string, ScriptedResponse> standing_;
  std::vector<ReceivedRequest> received_;
  std::vector<std::pair<std::string, std::string>> exchanges_;  // what happened, to which path
  std::unique_ptr<HttpListener> listener_;
};

// A loopback port with nothing listening on it, so a connection there is refused at once.
// The port stays reserved (bound, not listening) until the process ends. Throws
// std::runtime_error when no socket can be bound.
uint16_t unused_local_port();

}  // namespace tarvik_test

#endif
