// The process-wide objects of the client, created here in one translation unit so that
// their construction order (and the reverse order of their destruction) is defined:
// time_task_mutex with task_ended, config_mutex, logger_mutex, sdk_ctx, host_list, and the
// registrations' registration_mutex, which a task thread may hold until the unload guard
// has seen it end.
//
// The last object, unload_guard, is destroyed first: when the library is unloaded (or the
// process exits) while the background task still runs, it asks the task to stop, waits for
// its end and joins its thread, so that the task never touches an object that is already
// gone and no thread runs the library's code once it is unmapped. Where the platform cannot
// wait there (see client/platform/module_lifetime.h), the module stays mapped once a task
// has started, so that the guard meets a task thread only at process exit, after the system
// has ended it, and just gives up the thread handles.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/net/host_list.h"
#include "client/platform/module_lifetime.h"
#include "client/sync/registration.h"

namespace Tarvik {

std::mutex time_task_mutex;
std::condition_variable task_ended;
std::mutex config_mutex;
std::mutex logger_mutex;
SdkContext sdk_ctx;
HostList host_list;
std::vector<std::thread> task_threads;
std::recursive_mutex registration_mutex;

namespace {

struct UnloadGuard {
  UnloadGuard() = default;
  UnloadGuard(const UnloadGuard&) = delete;
  UnloadGuard& operator=(const UnloadGuard&) = delete;
  ~UnloadGuard() {
    if (!platform::unloading_may_wait_for_threads()) {
      abandon_task_threads();
      return;
    }
    try {
      end_task_for_unload();
    } catch (...) {
      // Nothing can be reported while the library goes away.
    }
  }
};

UnloadGuard unload_guard;

}  // namespace

}  // namespace Tarvik
