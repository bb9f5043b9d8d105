// Loopback TCP for the test servers, over the platform's sockets (loopback_socket_posix.cpp,
// loopback_socket_windows.cpp): a listener on 127.0.0.1 at a port the system picks, whose
// wait for the next connection another thread can cut short, and the few calls a served
// connection needs.
//
// Thread safety: wake() and the socket calls may come from any thread; accept_next() belongs
// to one thread at a time.
#ifndef TARVIK_TESTS_SUPPORT_LOOPBACK_SOCKET_H
#define TARVIK_TESTS_SUPPORT_LOOPBACK_SOCKET_H

#include <cstdint>
#include <memory>

namespace tarvik_test {

// A connected socket: a file descriptor or a Windows SOCKET.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Bytes received into buffer; 0 at the end of the stream or on an error.
int socket_receive(SocketHandle socket, char* buffer, int size);
// Bytes sent (at least 1), or 0 on an error; a peer gone away never ends the process.
int socket_send(SocketHandle socket, const char* data, int size);
// Ends both directions, so that reads and writes waiting on other threads return.
void socket_shutdown(SocketHandle socket);
void socket_close(SocketHandle socket);

class LoopbackListener {
 public:
  // Binds 127.0.0.1 at a free port. listening false leaves the socket bound only, so that a
  // connection to the port is refused at once. Throws std::runtime_error on failure.
  explicit LoopbackListener(bool listening = true);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }
  // Waits for the next connection; kNoSocket once wake() was called or the listener failed.
  // The caller owns the socket it returns.
  SocketHandle accept_next();
  // Makes the waiting accept_next(), and every later one, return kNoSocket.
  void wake();

 private:
  struct Parts;  // the platform's handles
  std::unique_ptr<Parts> parts_;
  uint16_t port_ = 0;
};

}  // namespace tarvik_test

#endif
