// Log line assembly and hand-over to the host's LoggerDelegate.
#include "client/core/logger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "client/core/sdk_context.h"
#include "client/platform/thread_id.h"

namespace Tarvik {

// Each log call becomes one text line, joined from level tag, thread prefix and formatted message
// before logger_mutex is taken, so threads format in parallel and only the hand-over waits. The
// line is assembled even while the delegate is null.
LoggerDelegate logger_delegate = nullptr;

namespace {

// Set while this thread runs the delegate, and so holds logger_mutex: an export that the
// delegate calls logs on the same thread, and locking the mutex again would deadlock.
thread_local bool inside_delegate = false;

struct DelegateCall {
  DelegateCall() { inside_delegate = true; }
  ~DelegateCall() { inside_delegate = false; }
  DelegateCall(const DelegateCall&) = delete;
  DelegateCall& operator=(const DelegateCall&) = delete;
};

void write_line(const char* tag, const char* format, va_list args) {
  std::string line = tag;
  line += log_thread_prefix();
  char message[1024] = {};
  std::vsnprintf(message, sizeof message, format, args);
  line += message;

  if (inside_delegate) return;  // a line of an export called from the delegate: dropped
  std::lock_guard<std::mutex> lock(logger_mutex);
  if (logger_delegate == nullptr) return;
  const DelegateCall call;
  logger_delegate(line.c_str());
}

}  // namespace

bool logging_inside_delegate() { return inside_delegate; }

std::string log_thread_prefix() {
  char prefix[64] = {};
  std::snprintf(prefix, sizeof prefix, "(%d) ", static_cast<int>(platform::current_thread_id()));
  return prefix;
}

// The catch arm lets va_end run before an exception from write_line, such as a failed allocation,
// travels on.
#define TARVIK_DEFINE_LOG_LEVEL(name, tag) \
  void name(const char* format, ...) {     \
    va_list args;                          \
    va_start(args, format);                \
    try {                                  \
      write_line(tag, format, args);       \
    } catch (...) {                        \
      va_end(args);                        \
      throw;                               \
    }                                      \
    va_end(args);                          \
  }

TARVIK_DEFINE_LOG_LEVEL(log_info, "[ info] ")
TARVIK_DEFINE_LOG_LEVEL(log_warn, "[ warn] ")
TARVIK_DEFINE_LOG_LEVEL(log_error, "[error] ")

#undef TARVIK_DEFINE_LOG_LEVEL

}  // namespace Tarvik
