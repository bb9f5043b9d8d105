// Linux: dlclose runs the destructors on the host's thread, which can wait for the task.
#include "client/platform/module_lifetime.h"

namespace Tarvik::platform {

void keep_module_for_threads() {}

bool unloading_may_wait_for_threads() { return true; }

}  // namespace Tarvik::platform
