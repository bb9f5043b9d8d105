// A deliberately small HTTP/1.x server on OpenSSL: one thread per connection, one request
// per connection, raw header lines kept in their order. Written by hand rather than on a
// server framework because the tests need what frameworks hide: the header lines as they
// arrived, and answers that misbehave (no answer at all, a body cut short).
#include "tests/support/http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tarvik_test {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool iequal_prefix(const std::string& line, const char* name) {
  const std::size_t n = std::strlen(name);
  if (line.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace

struct HttpListener::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::thread thread;
  std::atomic<bool> done{false};

  ~Connection() { close(); }

  // REQUIRES: the listener's mutex held, or the connection no longer listed.
  void close() {
    if (ssl != nullptr) SSL_free(ssl);
    ssl = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Bytes read into buffer, 0 at the end of the stream or on an error.
  int read_some(char* buffer, int size) {
    if (ssl != nullptr) {
      const int n = SSL_read(ssl, buffer, size);
      return n > 0 ? n : 0;
    }
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), 0);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<int>(n) : 0;
    }
  }

  bool write_all(const char* data, std::size_t size) {
    while (size > 0) {
      const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
      int n = 0;
      if (ssl != nullptr) {
        n = SSL_write(ssl, data, chunk);
      } else {
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(chunk), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        n = static_cast<int>(sent);
      }
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
};

HttpListener::HttpListener(std::string cert_file, std::string key_file, Handler handler)
    : cert_file_(std::move(cert_file)), key_file_(std::move(key_file)), handler_(std::move(handler)) {}

HttpListener::~HttpListener() {
  stop();
  if (tls_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

void HttpListener::start() {
  // A client that gives up mid-answer must not kill the test process with SIGPIPE
  // (SSL_write writes with plain write()).
  ::signal(SIGPIPE, SIG_IGN);

  if (!cert_file_.empty()) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) throw std::runtime_error("SSL_CTX_new failed");
    tls_context_ = context;
    if (SSL_CTX_use_certificate_chain_file(context, cert_file_.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key_file_.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the server certificate " + cert_file_);
    }
  }

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the kernel picks a free port, so parallel runs never collide
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("bind or listen failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  accept_thread_ = std::thread([this] { accept_loop(); });
}

void HttpListener::stop() {
  if (stopping_.exchange(true)) return;
  if (wake_pipe_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wake_pipe_[1], &byte, 1);
  }
  if (accept_thread_.joinable()) accept_thread_.join();

  std::list<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open.swap(connections_);
    // Unblock every read and write still waiting on a client.
    for (const auto& connection : open) {
      if (connection->fd >= 0) ::shutdown(connection->fd, SHUT_RDWR);
    }
  }
  stop_signal_.notify_all();
  for (const auto& connection : open) {
    if (connection->thread.joinable()) connection->thread.join();
  }

  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  for (int& fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void HttpListener::reap_finished() {
  std::list<std::shared_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        finished.push_back(*it);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& connection : finished) connection->thread.join();
}

void HttpListener::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (stopping_) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    reap_finished();

    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;  // the Connection closes the socket
    connections_.push_back(connection);
    Connection* raw = connection.get();
    connection->thread = std::thread([this, raw] {
      serve(*raw);
      // Close at once: a connection left open would keep the client waiting for an answer.
      std::lock_guard<std::mutex> done_lock(mutex_);
      raw->close();
      raw->done = true;
    });
  }
}

void HttpListener::serve(Connection& connection) {
  if (tls_context_ != nullptr) {
    connection.ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
    if (connection.ssl == nullptr) return;
    SSL_set_fd(connection.ssl, connection.fd);
    if (SSL_accept(connection.ssl) != 1) {
      ERR_clear_error();
      return;  // e.g. a client that does not trust our certificate
    }
  }

  // The head: everything up to the empty line.
  std::string data;
  std::size_t head_end = std::string::npos;
  char buffer[16 * 1024];
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHeaderBytes) return;
    const int n = connection.read_some(buffer, sizeof buffer);
    if (n == 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
  }

  ReceivedRequest request;
  std::size_t line_start = 0;
  bool first = true;
  std::size_t content_length = 0;
  bool expects_continue = false;
  while (line_start < head_end) {
    std::size_t line_end = data.find("\r\n", line_start);
    const std::string line = data.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      first = false;
      const std::size_t a = line.find(' ');
      const std::size_t b = line.rfind(' ');
      if (a == std::string::npos || b == a) return;
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
      request.version = line.substr(b + 1);
      continue;
    }
    request.header_lines.push_back(line);
    if (iequal_prefix(line, "content-length:")) {
      content_length = std::strtoull(line.c_str() + 15, nullptr, 10);
    } else if (iequal_prefix(line, "expect:") && line.find("100-continue") != std::string::npos) {
      expects_continue = true;
    }
  }
  if (content_length > kMaxBodyBytes) return;
  const std::size_t query_mark = request.target.find('?');
  request.path = request.target.substr(0, query_mark);
  if (query_mark != std::string::npos) request.query = request.target.substr(query_mark + 1);

  if (expects_continue && request.version == "HTTP/1.1") {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!connection.write_all(kContinue, sizeof kContinue - 1)) return;
  }
  request.body = data.substr(head_end + 4);
  while (request.body.size() < content_length) {
    const int n = connection.read_some(buffer, sizeof buffer);
    if (n == 0) return;
    request.body.append(buffer, static_cast<std::size_t>(n));
  }
  request.body.resize(content_length);

  const ScriptedResponse response = handler_(request);

  if (response.delay.count() > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_signal_.wait_for(lock, response.delay, [this] { return stopping_.load(); });
    if (stopping_) return;
  }

  if (response.kind == ScriptedResponse::Kind::CloseWithoutResponse) return;

  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     reason_phrase(response.status) + "\r\n";
  head += "Content-Type: application/json\r\n";
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  head += "Connection: close\r\n";
  for (const std::string& line : response.header_lines) head += line + "\r\n";
  head += "\r\n";
  if (!connection.write_all(head.data(), head.size())) return;

  std::size_t body_bytes = response.body.size();
  if (response.kind == ScriptedResponse::Kind::CutShort) {
    body_bytes = std::min(body_bytes, response.sent_body_bytes);
  }
  const std::size_t piece = response.piece_size > 0 ? response.piece_size : body_bytes;
  for (std::size_t offset = 0; offset < body_bytes; offset += piece) {
    const std::size_t n = std::min(piece, body_bytes - offset);
    if (!connection.write_all(response.body.data() + offset, n)) return;
    if (response.piece_size > 0) {
      // Give the client a chance to read each piece on its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (connection.ssl != nullptr) SSL_shutdown(connection.ssl);
}

}  // namespace tarvik_test
