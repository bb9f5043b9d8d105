// initSDK and releaseSDK never overlap: an init waits until no release is under way and a
// release until no init is, so that neither undoes the other half-way (an init that allowed
// task starts again, or reopened the store, in the middle of a release; a release that closed
// the store an init had just opened). Inits may overlap each other, and releases too.
//
// Turns are served in the order they arrive: a turn waits for the turns of the other kind
// that came before it (and for any of the other kind under way), never for those that came
// after, so a steady stream of inits cannot starve a release nor the other way round.
//
// A thread that must not wait gets no turn instead of waiting: an init on the background
// task's own thread while a release is under way or waiting (that release waits for this
// thread to end). (An export called from inside another, through the log delegate, is refused
// before it gets here: client/core/export_guard.h.) A release on the task's
// thread does not queue behind waiting turns (they may wait for that release's task to end);
// it waits only for the inits under way, which never wait for the task. The export under way
// wins.
//
// Thread safety: any thread. The turns are kept under time_task_mutex; a waiter releases it
// while it waits and is woken through task_ended.
#ifndef TARVIK_CLIENT_CORE_LIFECYCLE_GATE_H
#define TARVIK_CLIENT_CORE_LIFECYCLE_GATE_H

namespace Tarvik {

enum class LifecycleExport { init, release };

// One initSDK's or releaseSDK's turn, from its construction (which may wait) to its
// destruction. REQUIRES: time_task_mutex not held.
class LifecycleTurn {
 public:
  explicit LifecycleTurn(LifecycleExport which);
  ~LifecycleTurn();
  LifecycleTurn(const LifecycleTurn&) = delete;
  LifecycleTurn& operator=(const LifecycleTurn&) = delete;

  // False when the turn would have to wait on a thread that must not: the export must then
  // change nothing.
  bool granted() const { return granted_; }

 private:
  // REQUIRES (all three): time_task_mutex held.
  bool may_begin() const;
  bool other_kind_present() const;
  bool other_kind_under_way() const;

  LifecycleExport which_;
  bool under_way_ = false;
  bool granted_ = false;  // also: linked into the turns below
  // The turns waiting or under way, linked in arrival order through the turns themselves,
  // so that keeping them needs no allocation and no object built at load.
  LifecycleTurn* earlier_ = nullptr;
  LifecycleTurn* later_ = nullptr;
};

}  // namespace Tarvik

#endif
