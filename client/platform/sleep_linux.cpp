// Linux: the standard library's sleep.
#include "client/platform/sleep.h"

#include <chrono>
#include <thread>

namespace Tarvik::platform {

void sleep_milliseconds(int32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace Tarvik::platform
