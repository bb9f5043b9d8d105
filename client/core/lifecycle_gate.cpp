// The turns of initSDK and releaseSDK (see lifecycle_gate.h).
#include "client/core/lifecycle_gate.h"

#include <mutex>

#include "client/core/sdk_context.h"
#include "client/core/task_state.h"

namespace Tarvik {

namespace {

// Guarded by time_task_mutex; constant-initialised.
LifecycleTurn* first_turn = nullptr;
LifecycleTurn* last_turn = nullptr;
thread_local int turns_held_here = 0;  // this thread's turns under way

}  // namespace

LifecycleTurn::LifecycleTurn(LifecycleExport which) : which_(which) {
  std::unique_lock<std::mutex> lock(time_task_mutex);
  const bool on_task_thread = on_task_thread_locked();
  // A thread inside a turn already, and an init on the task's thread while any release is
  // around (it waits, or will wait, for this thread's end), must not wait.
  const bool must_not_wait = turns_held_here > 0 || (which == LifecycleExport::init && on_task_thread);
  if (must_not_wait && other_kind_present()) return;

  earlier_ = last_turn;
  if (earlier_ != nullptr) {
    earlier_->later_ = this;
  } else {
    first_turn = this;
  }
  last_turn = this;
  queued_ = true;
  // A release on the task's thread takes no place in the order: the turns before it may be
  // waiting for its task to end.
  const bool jumps_the_queue = which == LifecycleExport::release && on_task_thread;
  task_ended.wait(lock, [this, jumps_the_queue] { return jumps_the_queue ? !other_kind_under_way() : may_begin(); });
  under_way_ = true;
  ++turns_held_here;
  granted_ = true;
}

LifecycleTurn::~LifecycleTurn() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  if (!queued_) return;
  if (earlier_ != nullptr) {
    earlier_->later_ = later_;
  } else {
    first_turn = later_;
  }
  if (later_ != nullptr) {
    later_->earlier_ = earlier_;
  } else {
    last_turn = earlier_;
  }
  if (granted_) --turns_held_here;
  task_ended.notify_all();
}

bool LifecycleTurn::may_begin() const {
  bool came_before = true;  // the list is in arrival order
  for (const LifecycleTurn* turn = first_turn; turn != nullptr; turn = turn->later_) {
    if (turn == this) {
      came_before = false;
    } else if (turn->which_ != which_ && (came_before || turn->under_way_)) {
      return false;
    }
  }
  return true;
}

bool LifecycleTurn::other_kind_under_way() const {
  for (const LifecycleTurn* turn = first_turn; turn != nullptr; turn = turn->later_) {
    if (turn != this && turn->which_ != which_ && turn->under_way_) return true;
  }
  return false;
}

bool LifecycleTurn::other_kind_present() const {
  for (const LifecycleTurn* turn = first_turn; turn != nullptr; turn = turn->later_) {
    if (turn != this && turn->which_ != which_) return true;
  }
  return false;
}

}  // namespace Tarvik
