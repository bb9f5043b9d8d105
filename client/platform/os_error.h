// Platform seam: an operating system's error code in words, for the log lines that say why
// the store could not be opened or written. The code is the system's own for the failed call:
// an errno value on Linux, a GetLastError value on Windows (what SQLite reports as the system
// error of a connection).
// Thread safety: no state; safe from any thread.
#ifndef TARVIK_CLIENT_PLATFORM_OS_ERROR_H
#define TARVIK_CLIENT_PLATFORM_OS_ERROR_H

#include <string>

namespace Tarvik::platform {

// The system's description of code as UTF-8 text, without a final period or line end
// ("No such file or directory"); "error <code>" when the system has none for it.
std::string os_error_text(int code);

}  // namespace Tarvik::platform

#endif
