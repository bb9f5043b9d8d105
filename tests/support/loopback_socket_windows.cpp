// Loopback TCP on Winsock; an event wakes the listener's wait.
#include "tests/support/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>
#include <stdexcept>

namespace tarvik_test {

namespace {

void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  });
}

SOCKET as_socket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

}  // namespace

struct LoopbackListener::Parts {
  SOCKET socket = INVALID_SOCKET;
  HANDLE accept_ready = nullptr;  // set by Winsock when a connection waits
  HANDLE woken = nullptr;         // set by wake(), never reset
  ~Parts() {
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    for (HANDLE event : {accept_ready, woken}) {
      if (event != nullptr) ::CloseHandle(event);
    }
  }
};

int socket_receive(SocketHandle socket, char* buffer, int size) {
  const int n = ::recv(as_socket(socket), buffer, size, 0);
  return n > 0 ? n : 0;
}

int socket_send(SocketHandle socket, const char* data, int size) {
  const int n = ::send(as_socket(socket), data, size, 0);
  return n > 0 ? n : 0;
}

void socket_shutdown(SocketHandle socket) { ::shutdown(as_socket(socket), SD_BOTH); }

void socket_close(SocketHandle socket) { ::closesocket(as_socket(socket)); }

LoopbackListener::LoopbackListener(bool listening) : parts_(std::make_unique<Parts>()) {
  start_winsock();
  parts_->socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (parts_->socket == INVALID_SOCKET) throw std::runtime_error("socket failed");
  // A port that another socket holds must never be shared.
  const BOOL yes = TRUE;
  ::setsockopt(parts_->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system picks a free port, so parallel runs never collide
  int length = sizeof address;
  if (::bind(parts_->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && ::listen(parts_->socket, 64) != 0) ||
      ::getsockname(parts_->socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("bind or listen failed");
  }
  port_ = ntohs(address.sin_port);
  parts_->accept_ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  parts_->woken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (parts_->accept_ready == nullptr || parts_->woken == nullptr) throw std::runtime_error("CreateEvent failed");
  if (listening && ::WSAEventSelect(parts_->socket, parts_->accept_ready, FD_ACCEPT) != 0) {
    throw std::runtime_error("WSAEventSelect failed");
  }
}

LoopbackListener::~LoopbackListener() = default;

SocketHandle LoopbackListener::accept_next() {
  const HANDLE events[2] = {parts_->woken, parts_->accept_ready};
  for (;;) {
    const DWORD which = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0 + 1) return kNoSocket;
    // WSAEventSelect left the listener non-blocking; the event fires again for each waiting
    // connection, so take one and wait again.
    const SOCKET connection = ::accept(parts_->socket, nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    // An accepted socket inherits the listener's event selection: undo it for blocking I/O.
    ::WSAEventSelect(connection, nullptr, 0);
    u_long blocking = 0;
    ::ioctlsocket(connection, FIONBIO, &blocking);
    return static_cast<SocketHandle>(connection);
  }
}

void LoopbackListener::wake() { ::SetEvent(parts_->woken); }

}  // namespace tarvik_test
