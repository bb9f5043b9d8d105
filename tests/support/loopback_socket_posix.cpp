// Loopback TCP on POSIX sockets; a pipe wakes the listener's poll.
#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tarvik_test {

// Holds the listening socket together with a wake pipe and waits on both in one poll, so that
// another thread can end the wait. The constructor fills Parts step by step, and its destructor
// closes whatever was opened, also when a later step throws. accept_next() hands each connection
// to its caller, who works with it through the free functions and closes it. wake() writes a byte
// that is never read, so the pipe stays readable and every later wait ends too.
struct LoopbackListener::Parts {
  int socket = -1;
  int wake_pipe[2] = {-1, -1};
  ~Parts() {
    for (int fd : {socket, wake_pipe[0], wake_pipe[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

int socket_receive(SocketHandle socket, char* buffer, int size) {
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(socket), buffer, static_cast<size_t>(size), 0);
    // A signal that interrupts the call is no error: without the retry the 0 would look like the
    // end of the stream.
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<int>(n) : 0;
  }
}

int socket_send(SocketHandle socket, const char* data, int size) {
  for (;;) {
    const ssize_t n = ::send(static_cast<int>(socket), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<int>(n) : 0;
  }
}

void socket_shutdown(SocketHandle socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

void socket_close(SocketHandle socket) { ::close(static_cast<int>(socket)); }

LoopbackListener::LoopbackListener(bool listening) : parts_(std::make_unique<Parts>()) {
  // A client that gives up mid-answer must not kill the test process with SIGPIPE
  // (OpenSSL writes with plain write()).
  ::signal(SIGPIPE, SIG_IGN);
  parts_->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (parts_->socket < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(parts_->socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the kernel picks a free port, so parallel runs never collide
  socklen_t length = sizeof address;
  // getsockname overwrites address, including the port 0 given to bind, with the port the kernel
  // chose; port_ is taken from there.
  if (::bind(parts_->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && ::listen(parts_->socket, 64) != 0) ||
      ::getsockname(parts_->socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("bind or listen failed");
  }
  port_ = ntohs(address.sin_port);
  if (::pipe2(parts_->wake_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

LoopbackListener::~LoopbackListener() = default;

SocketHandle LoopbackListener::accept_next() {
  for (;;) {
    pollfd fds[2] = {{parts_->socket, POLLIN, 0}, {parts_->wake_pipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The pipe is tested before the socket, so a wake wins over a connection that arrived with it.
    if (ready < 0 || fds[1].revents != 0) return kNoSocket;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(parts_->socket, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept4 is not passed on; the loop waits for the next connection.
    if (fd >= 0) return fd;
  }
}

void LoopbackListener::wake() {
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(parts_->wake_pipe[1], &byte, 1);
}

}  // namespace tarvik_test
