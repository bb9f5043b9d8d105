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

}  // namespace

LifecycleTurn::LifecycleTurn(LifecycleExport which) : which_(which) {
  std::unique_lock<std::mutex> lock(time_task_mutex);
  const bool on_task_thread = on_task_thread_locked();
  // An init on the task's thread while any release is around (it waits, or will wait, for
  // this thread's end) must not wait.
  if (which == LifecycleExport::init && on_task_thread && other_kind_present()) return;

  earlier_ = last_turn;
  if (earlier_ != nullptr) {
    earlier_->later_ = this;
  } else {
    first_turn = this;
  }
  last_turn = this;
  // A release on the task's thread takes no place in the order: the turns before it may be
  // waiting for its task to end.
  const bool jumps_the_queue = which == LifecycleExport::release && on_task_thread;
  task_ended.wait(lock, [this, jumps_the_queue] {
    return jumps_the_queue ? !other_kind_under_way() : may_begin();
  });
  under_way_ = true;
  granted_ = true;
}

LifecycleTurn::~LifecycleTurn() {
  std::lock_guard<std::mutex> lock(time_task_mutex);
  if (!granted_) return;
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
