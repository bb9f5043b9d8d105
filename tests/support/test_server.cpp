// The test notification server: scripts first, then the notification store.
#include "tests/support/test_server.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/http_listener.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/test_certs.h"

namespace tarvik_test {

TestServer::TestServer(Kind kind) : kind_(kind) {}

// The listener's callbacks use this object, so its threads must have ended before the members are
// destroyed.
TestServer::~TestServer() { stop(); }

void TestServer::start() {
  std::string cert;
  std::string key;
  // PlainHttp matches neither branch and leaves both file names empty.
  if (kind_ == Kind::Trusted) {
    cert = server_cert_file();
    key = server_key_file();
  } else if (kind_ == Kind::Untrusted) {
    cert = untrusted_server_cert();
    key = untrusted_server_key();
  }
  listener_ = std::make_unique<HttpListener>(
      cert, key, [this](const ReceivedRequest& request) { return handle(request); },
      [this](const ReceivedRequest& request) { answering(request); });
  listener_->start();
}

// Does nothing when the server never started. The listener object is kept, so port() still asks it
// after a stop.
void TestServer::stop() {
  if (listener_) listener_->stop();
}

// The port is known only once start() has made the listener; before that the URL ends in ":0".
std::string TestServer::base_url() const {
  return std::string(kind_ == Kind::PlainHttp ? "http" : "https") + "://127.0.0.1:" +
         std::to_string(port());
}

uint16_t TestServer::port() const { return listener_ ? listener_->port() : 0; }

void TestServer::script(const std::string& path, const ScriptedResponse& response) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_[path].push_back(response);
}

// A second call for the same path replaces the standing answer, where script() would add to the
// queue.
void TestServer::script_always(const std::string& path, const ScriptedResponse& response) {
  std::lock_guard<std::mutex> lock(mutex_);
  standing_[path] = response;
}

// Drops queued and standing answers alike; the record of requests and the store stay as they are.
void TestServer::clear_scripts() {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.clear();
  standing_.clear();
}

// Returns a copy made under the lock, so a test can walk through it while further requests arrive.
std::vector<ReceivedRequest> TestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<ReceivedRequest> TestServer::requests_to(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ReceivedRequest> matching;
  for (const ReceivedRequest& request : received_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

std::size_t TestServer::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

std::vector<std::string> TestServer::exchanges(const std::vector<std::string>& paths) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> matching;
  // The outer loop follows the record, so the result keeps the order of events whatever the order
  // of paths. A path given twice in paths is reported twice.
  for (const auto& [what, path] : exchanges_) {
    for (const std::string& wanted : paths) {
      if (path == wanted) matching.push_back(what + " " + path);
    }
  }
  return matching;
}

// A request received before this call but answered after it leaves only its "answered" entry in
// the new record.
void TestServer::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
  exchanges_.clear();
}

void TestServer::answering(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  exchanges_.emplace_back("answered", request.path);
}

// Records the request before choosing an answer, so scripted and unscripted requests both appear
// in the record. With A and B queued and C standing for one path, four requests get A, B, C, C.
ScriptedResponse TestServer::handle(const ReceivedRequest& request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(request);
    exchanges_.emplace_back("received", request.path);
    auto queued = queued_.find(request.path);
    // A used-up queue stays in the map as an empty deque, so finding the path is not enough:
    // front() on an empty deque would be undefined.
    if (queued != queued_.end() && !queued->second.empty()) {
      ScriptedResponse response = queued->second.front();
      queued->second.pop_front();
      return response;
    }
    auto standing = standing_.find(request.path);
    if (standing != standing_.end()) return standing->second;
  }
  // Reached only when no script matched, and after the block has released mutex_, so the store
  // works without holding up the scripts and the record.
  return store_.answer(request);
}

uint16_t unused_local_port() {
  // Bound but never listening: a connection there is refused, and since the socket stays
  // bound until the process ends, no other server of the machine can take the port.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<LoopbackListener>> reserved;
  // Held until the port is read, since another thread's push_back could move the vector's elements
  // meanwhile.
  std::lock_guard<std::mutex> lock(mutex);
  reserved.push_back(std::make_unique<LoopbackListener>(false));
  return reserved.back()->port();
}

}  // namespace tarvik_test
