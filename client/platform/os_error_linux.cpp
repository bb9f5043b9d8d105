// Linux: errno values, described by the C library (thread-safe strerror_r).
#include "client/platform/os_error.h"

#include <string.h>

#include <string>

namespace Tarvik::platform {

namespace {

// The C library declares one of two strerror_r: the GNU one returns the text (which may not
// be in buffer), the POSIX one an error number. Overloads take whichever it is.
[[maybe_unused]] const char* described(const char* text, const char*) { return text; }
[[maybe_unused]] const char* described(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

}  // namespace

std::string os_error_text(int code) {
  char buffer[256] = {};
  const char* text = described(strerror_r(code, buffer, sizeof buffer), buffer);
  std::string result = text != nullptr ? text : "";
  while (!result.empty() && (result.back() == '.' || result.back() == '\n' || result.back() == ' ')) result.pop_back();
  if (result.empty()) return "error " + std::to_string(code);
  return result;
}

}  // namespace Tarvik::platform
