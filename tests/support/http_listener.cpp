// A deliberately small HTTP/1.x server on OpenSSL: one thread per connection, one request
// per connection, raw header lines kept in their order. Written by hand rather than on a
// server framework because the tests need what frameworks hide: the header lines as they
// arrived, and answers that misbehave (no answer at all, a body cut short).
#include "tests/support/http_listener.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>
#include <utility>

namespace tarvik_test {

namespace {

// Carries each exchange from accepted socket to closed connection. start() prepares TLS and the
// socket, then launches the accept thread, which lists connections and gives each its own thread
// in serve(). serve() goes through handshake, head, body, handler and answer in that order, and an
// early return at any step leads to the same close. mutex_ guards the list, the closing of listed
// sockets and the waits for delays. stop() joins the connection threads with the mutex free, since
// each needs it to finish.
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

// Only line is folded to lower case, so name must be given in lower case: "Content-Length: 5"
// matches "content-length:".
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
  SocketHandle fd = kNoSocket;
  SSL* ssl = nullptr;
  std::thread thread;
  std::atomic<bool> done{false};

  ~Connection() { close(); }

  // REQUIRES: the listener's mutex held, or the connection no longer listed.
  void close() {
    if (ssl != nullptr) SSL_free(ssl);
    ssl = nullptr;
    if (fd != kNoSocket) socket_close(fd);
    fd = kNoSocket;
  }

  // Bytes read into buffer, 0 at the end of the stream or on an error.
  int read_some(char* buffer, int size) {
    if (ssl != nullptr) {
      const int n = SSL_read(ssl, buffer, size);
      return n > 0 ? n : 0;
    }
    return socket_receive(fd, buffer, size);
  }

  bool write_all(const char* data, std::size_t size) {
    while (size > 0) {
      // Both send calls take an int size, so data leaves in chunks of at most 1 MiB, and a short
      // write just moves data forward: 2.5 MiB takes at least three calls.
      const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
      const int n = ssl != nullptr ? SSL_write(ssl, data, chunk) : socket_send(fd, data, chunk);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
};

HttpListener::HttpListener(std::string cert_file, std::string key_file, Handler handler, Answering answering)
    : cert_file_(std::move(cert_file)),
      key_file_(std::move(key_file)),
      handler_(std::move(handler)),
      answering_(std::move(answering)) {}

// stop() must come first: connection threads create their SSL objects from the context, so it may
// be freed only after they are joined.
HttpListener::~HttpListener() {
  stop();
  if (tls_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

void HttpListener::start() {
  if (!cert_file_.empty()) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) throw std::runtime_error("SSL_CTX_new failed");
    // Stored before the files are loaded, so that the destructor frees the context when loading
    // throws.
    tls_context_ = context;
    if (SSL_CTX_use_certificate_chain_file(context, cert_file_.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key_file_.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the server certificate " + cert_file_);
    }
  }

  socket_ = std::make_unique<LoopbackListener>();
  port_ = socket_->port();

  accept_thread_ = std::thread([this] { accept_loop(); });
}

void HttpListener::stop() {
  if (stopping_.exchange(true)) return;
  if (socket_) socket_->wake();
  // With the accept thread gone, nothing can add a connection after the list is taken below.
  if (accept_thread_.joinable()) accept_thread_.join();

  std::list<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open.swap(connections_);
    // Unblock every read and write still waiting on a client.
    for (const auto& connection : open) {
      // Done under the mutex because a finishing thread closes its socket under the same mutex;
      // otherwise the descriptor could be closed, and its number reused, before the shutdown
      // reaches it.
      if (connection->fd != kNoSocket) socket_shutdown(connection->fd);
    }
  }
  // No delay can miss this: a waiter tests stopping_ under mutex_, which was taken above after
  // stopping_ was set, so it either saw the flag or was already waiting.
  stop_signal_.notify_all();
  for (const auto& connection : open) {
    if (connection->thread.joinable()) connection->thread.join();
  }

  socket_.reset();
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
    const SocketHandle fd = socket_->accept_next();
    if (fd == kNoSocket) return;
    if (stopping_) {
      socket_close(fd);
      return;
    }
    reap_finished();

    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;  // the Connection closes the socket
    connections_.push_back(connection);
    // The thread gets a plain pointer, not a share: as last owner it would destroy its own
    // joinable std::thread, which terminates the process. The list, or the local list of whoever
    // joins, keeps the Connection alive until the join.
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
    // OpenSSL takes a Windows SOCKET as an int too.
    SSL_set_fd(connection.ssl, static_cast<int>(connection.fd));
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
  if (response.held_until.valid()) {
    while (response.held_until.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      if (stopping_) return;
    }
  }

  if (answering_) answering_(request);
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
