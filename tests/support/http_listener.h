// The wire side of the test notification server: listens on 127.0.0.1 at a port the kernel
// picks, speaks HTTP/1.x over TLS (or plain TCP, for redirect targets), reads each request
// exactly as sent and writes whatever response the handler scripts, misbehaviour included.
// One request per connection; every answer closes the connection.
//
// Thread safety: start() and stop() belong to the owning thread; the handler runs on one
// thread per connection and must itself be thread-safe.
#ifndef TARVIK_TESTS_SUPPORT_HTTP_LISTENER_H
#define TARVIK_TESTS_SUPPORT_HTTP_LISTENER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/http_exchange.h"
#include "tests/support/loopback_socket.h"

namespace tarvik_test {

class HttpListener {
 public:
  using Handler = std::function<ScriptedResponse(const ReceivedRequest&)>;
  // Told of a request whose answer (or scripted close) leaves now, after any delay: before
  // its first byte, so before the client can act on it.
  using Answering = std::function<void(const ReceivedRequest&)>;

  // cert_file and key_file are PEM files; both empty gives a plain-TCP listener. answering
  // may be empty.
  HttpListener(std::string cert_file, std::string key_file, Handler handler, Answering answering = nullptr);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds and starts accepting. Throws std::runtime_error when the socket or the TLS setup
  // fails. REQUIRES: not started.
  void start();
  // Stops accepting, cuts short every delay and open connection, and joins every thread.
  // Safe to call twice.
  void stop();
  // The bound port; 0 before start().
  uint16_t port() const { return port_; }

 private:
  struct Connection;

  void accept_loop();
  void serve(Connection& connection);
  void reap_finished();

  std::string cert_file_;
  std::string key_file_;
  Handler handler_;
  Answering answering_;
  void* tls_context_ = nullptr;  // SSL_CTX*
  std::unique_ptr<LoopbackListener> socket_;
  uint16_t port_ = 0;
  std::thread accept_thread_;
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;  // guards connections_ and wakes delays
  std::condition_variable stop_signal_;
  std::list<std::shared_ptr<Connection>> connections_;
};

}  // namespace tarvik_test

#endif
