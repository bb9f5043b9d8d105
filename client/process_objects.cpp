// The process-wide objects of the client, created here in one translation unit so that
// their construction order (and the reverse order of their destruction) is defined:
// time_task_mutex with task_ended, config_mutex with host_call_ended, logger_mutex, sdk_ctx,
// host_list, and the registrations' registration_mutex, which a task thread may hold until
// the unload guard has seen it end.
//
// The last object, unload_guard, is destroyed first. The module is pinned before its first
// task thread starts (client/platform/module_lifetime.h), so the guard meets a task only at
// process exit. Where the exit runs it while the task's thread still exists, it ends the
// requests in flight, asks the task to stop, waits for its end and joins its thread, so that
// the task never touches an object that is already gone; from then on no init, start or bind
// can start the task again. Where the system has already ended that thread, it just gives up
// the thread handles.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "client/core/host_callbacks.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/net/host_list.h"
#include "client/platform/module_lifetime.h"
#include "client/sync/registration.h"

namespace Tarvik {

std::mutex time_task_mutex;
std::condition_variable task_ended;
std::mutex config_mutex;
std::condition_variable host_call_ended;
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
      {
        // Every request in flight then ends within about a second.
        std::lock_guard<std::mutex> lock(config_mutex);
        sdk_ctx.exiting = true;
      }
      end_task_for_unload();
    } catch (...) {
      // Nothing can be reported while the library goes away.
    }
  }
};

UnloadGuard unload_guard;

}  // namespace

}  // namespace Tarvik
