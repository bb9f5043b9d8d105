// Windows: GetCurrentThreadId.
#include "client/platform/thread_id.h"

#include <windows.h>

namespace Tarvik::platform {

// Returns the system's unsigned id as int32_t, keeping its 32 bits.
int32_t current_thread_id() { return static_cast<int32_t>(::GetCurrentThreadId()); }

}  // namespace Tarvik::platform
