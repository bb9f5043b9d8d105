// The turns of initSDK and releaseSDK (see lifecycle_gate.h).
#include "client/core/lifecycle_gate.h"

#include <mutex>

#include "client/core/sdk_context.h"
#include "client/core/task_state.h"

namespace Tarvik {

namespace {

int inits_under_way = 0;     // guarded by time_task_mutex
int releases_under_way = 0;  // guarded by time_task_mutex
thread_local int turns_held_here = 0;  // this thread's turns, nested through the log delegate

}  // namespace

LifecycleTurn::LifecycleTurn(LifecycleExport which)
    : mine_(which == LifecycleExport::init ? inits_under_way : releases_under_way), granted_(false) {
  const int& theirs = which == LifecycleExport::init ? releases_under_way : inits_under_way;
  std::unique_lock<std::mutex> lock(time_task_mutex);
  // A release waits for the task's end, so the task's thread cannot wait for a release; an
  // init never waits for the task, so a release on the task's thread may wait for an init.
  const bool must_not_wait =
      turns_held_here > 0 || (which == LifecycleExport::init && on_task_thread_locked());
  if (theirs > 0 && must_not_wait) return;
  task_ended.wait(lock, [&theirs] { return theirs == 0; });
  ++mine_;
  ++turns_held_here;
  granted_ = true;
}

LifecycleTurn::~LifecycleTurn() {
  if (!granted_) return;
  std::lock_guard<std::mutex> lock(time_task_mutex);
  --mine_;
  --turns_held_here;
  task_ended.notify_all();
}

}  // namespace Tarvik
