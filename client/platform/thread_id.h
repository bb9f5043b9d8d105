// Platform seam: the operating system's id of the calling thread, for log lines.
// Thread safety: safe from any thread.
#ifndef TARVIK_CLIENT_PLATFORM_THREAD_ID_H
#define TARVIK_CLIENT_PLATFORM_THREAD_ID_H

#include <cstdint>

namespace Tarvik::platform {

// The kernel's id of the calling thread.
int32_t current_thread_id();

}  // namespace Tarvik::platform

#endif
