// Windows: Sleep.
#include "client/platform/sleep.h"

#include <windows.h>

namespace Tarvik::platform {

// Pauses through Sleep; the cast would turn -1 into INFINITE, an endless wait.
void sleep_milliseconds(int32_t milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace Tarvik::platform
