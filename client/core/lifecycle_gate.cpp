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

// Takes a turn of one kind once no turn of the other kind is under way. A thread that must
// not wait (see the header) is refused at once when it would have to.
// REQUIRES: time_task_mutex not held.
bool take_turn(int& mine, const int& theirs, bool refused_on_task_thread) {
  std::unique_lock<std::mutex> lock(time_task_mutex);
  if (theirs > 0 && (turns_held_here > 0 || (refused_on_task_thread && on_task_thread_locked()))) {
    return false;
  }
  task_ended.wait(lock, [&theirs] { return theirs == 0; });
  ++mine;
  ++turns_held_here;
  return true;
}

void end_turn(int& mine) {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  --mine;
  --turns_held_here;
  task_ended.notify_all();
}

}  // namespace

// A release waits for the task's end, so the task's thread cannot wait for the release.
InitTurn::InitTurn() : granted_(take_turn(inits_under_way, releases_under_way, true)) {}

InitTurn::~InitTurn() {
  if (granted_) end_turn(inits_under_way);
}

// An init never waits for the task, so a release on the task's thread may wait for an init.
ReleaseTurn::ReleaseTurn() : granted_(take_turn(releases_under_way, inits_under_way, false)) {}

ReleaseTurn::~ReleaseTurn() {
  if (granted_) end_turn(releases_under_way);
}

}  // namespace Tarvik
