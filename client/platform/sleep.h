// Platform seam: pausing the calling thread, for the background task's checks and the wait
// after a stop request.
// Thread safety: safe from any thread.
#ifndef TARVIK_CLIENT_PLATFORM_SLEEP_H
#define TARVIK_CLIENT_PLATFORM_SLEEP_H

#include <cstdint>

namespace Tarvik::platform {

// Pauses the calling thread for about milliseconds (not less). REQUIRES: milliseconds >= 0.
void sleep_milliseconds(int32_t milliseconds);

}  // namespace Tarvik::platform

#endif
