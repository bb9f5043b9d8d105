// The two halves of one HTTP exchange as the test notification server sees them: the request
// exactly as it arrived (header lines in their order, the body byte for byte) and the
// response a test scripts for it, including misbehaviour a real server shows now and then
// (a late answer, a closed connection, a body cut short).
//
// Thread safety: plain values; copy them freely between threads.
#ifndef TARVIK_TESTS_SUPPORT_HTTP_EXCHANGE_H
#define TARVIK_TESTS_SUPPORT_HTTP_EXCHANGE_H

#include <chrono>
#include <cstddef>
#include <future>
#include <string>
#include <vector>

namespace tarvik_test {

struct ReceivedRequest {
  std::string method;                     // "GET", "POST", "PUT", ...
  std::string target;                     // path with query, as in the request line
  std::string path;                       // target up to the first '?'
  std::string query;                      // after the first '?'; empty when none
  std::string version;                    // "HTTP/1.0" or "HTTP/1.1"
  std::vector<std::string> header_lines;  // as received, in order, without the CR LF
  std::string body;

  // The value of the first header line whose name matches (ASCII case-insensitive), with
  // the blanks after the colon removed; empty when there is none.
  std::string header(const std::string& name) const;
  // The value of the first query parameter named key, as sent (no decoding); empty when absent.
  std::string query_value(const std::string& key) const;
};

struct ScriptedResponse {
  enum class Kind {
    Respond,               // status line, headers, whole body
    CloseWithoutResponse,  // read the request, then close: not a byte of answer
    CutShort,              // announce the whole body, send sent_body_bytes of it, then close
  };

  Kind kind = Kind::Respond;
  int status = 200;
  std::string body;
  std::vector<std::string> header_lines;  // extra lines such as "Location: ..."
  std::chrono::milliseconds delay{0};     // wait before answering (cut short by stop())
  std::shared_future<void> held_until;    // when valid, the answer also waits until it is ready
  std::size_t sent_body_bytes = 0;        // CutShort only
  std::size_t piece_size = 0;             // > 0: the body leaves in pieces of this many bytes

  // A JSON answer with the given status.
  static ScriptedResponse json(int status, std::string body);
  // {"code":<code_json>,"data":{"machine_no":"x"}} with status 200; code_json is raw JSON
  // text, so "141000" gives the number and "\"141000\"" the string.
  static ScriptedResponse with_code(const std::string& code_json);
  // The request is read and the connection closed without an answer.
  static ScriptedResponse closed();
  // Content-Length announces body, but only its first sent_bytes leave before the close.
  static ScriptedResponse cut_short(std::string body, std::size_t sent_bytes);
  // A redirect (302 unless told) to location.
  static ScriptedResponse redirect(const std::string& location, int status = 302);
  // This response, answered only after delay.
  ScriptedResponse after(std::chrono::milliseconds wait) const;
  // This response, answered only once release is ready: its promise set, or destroyed (a test
  // that ended early). Cut short by stop() as a delay is.
  ScriptedResponse until(std::shared_future<void> release) const;
};

}  // namespace tarvik_test

#endif
