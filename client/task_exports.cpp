// The exports that start and stop the background pull task.
#include <algorithm>

#include "client/core/export_guard.h"
#include "client/core/logger.h"
#include "client/core/sdk_context.h"
#include "client/core/task_state.h"
#include "client/sync/back_task.h"
#include "tarvik/tarvik.h"

using namespace Tarvik;

namespace {
// In seconds. An unforced request for 60 becomes 300, while 600 stays 600.
constexpr int32_t kShortestInterval = 300;
}

extern "C" {

TARVIK_API int32_t startTimeTask(int32_t inerval, bool force) {
  return run_export("startTimeTask", [&]() -> int32_t {
    // With force the host's value goes on unchanged, even zero or a negative one.
    const int32_t interval = force ? inerval : std::max(inerval, kShortestInterval);
    // Comes before the init check, so refused calls are logged too, with the raised interval.
    log_info("startTimeTask, inerval=[%d], force=[%d]", interval, force ? 1 : 0);
    if (!require_inited()) return RET_NEED_INIT;
    return start_time_task(interval);
  });
}

TARVIK_API int32_t stopTimeTask(void) {
  return run_export("stopTimeTask", []() -> int32_t {
    log_info("stopTimeTask");
    if (!require_inited()) return RET_NEED_INIT;
    request_task_stop();
    // Reports only that the stop was requested; a pull in progress may still be running.
    return RET_OK;
  });
}

}  // extern "C"
