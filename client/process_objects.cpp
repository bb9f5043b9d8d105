// The process-wide objects of the client, created here in one translation unit so that
// their construction order (and the reverse order of their destruction) is defined:
// time_task_mutex with task_ended, config_mutex, logger_mutex, sdk_ctx, host_list.
//
// The last object, unload_guard, is destroyed first: when the library is unloaded (or the
// process exits) while the detached background task still runs, it asks the task to stop
// and waits for its end, so that the task never touches an object that is already gone.
// Where the platform cannot wait there (see client/platform/module_lifetime.h), the module
// is kept mapped instead and the guard does nothing.
#include <condition_variable>
#include <mutex>

#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/net/host_list.h"
#include "client/platform/module_lifetime.h"

namespace Tarvik {

std::mutex time_task_mutex;
std::condition_variable task_ended;
std::mutex config_mutex;
std::mutex logger_mutex;
SdkContext sdk_ctx;
HostList host_list;

namespace {

struct UnloadGuard {
  UnloadGuard() = default;
  UnloadGuard(const UnloadGuard&) = delete;
  UnloadGuard& operator=(const UnloadGuard&) = delete;
  ~UnloadGuard() {
    if (!platform::unloading_may_wait_for_threads()) return;
    try {
      {
        std::lock_guard<std::mutex> lock(time_task_mutex);
        if (!task_alive) return;
        task_running = false;
      }
      wait_task_end();
    } catch (...) {
      // Nothing can be reported while the library goes away.
    }
  }
};

UnloadGuard unload_guard;

}  // namespace

}  // namespace Tarvik
