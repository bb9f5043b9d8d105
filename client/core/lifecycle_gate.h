// initSDK and releaseSDK never overlap: an init waits until no release is under way and a
// release until no init is, so that neither undoes the other half-way (an init that allowed
// task starts again, or reopened the store, in the middle of a release; a release that closed
// the store an init had just opened). Inits may overlap each other, and releases too.
//
// A thread that must not wait gets no turn instead of waiting: the background task's own
// thread while a release is under way on another thread (that release waits for this thread
// to end), and a thread already inside initSDK or releaseSDK (an export called from the log
// delegate). The export under way wins.
//
// Thread safety: any thread. The counts of turns are kept under time_task_mutex; a waiter
// releases it while it waits and is woken through task_ended.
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
  int& mine_;
  bool granted_;
};

}  // namespace Tarvik

#endif
