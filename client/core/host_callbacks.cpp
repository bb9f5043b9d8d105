// The host callbacks and the record of their calls in progress (see host_callbacks.h).
#include "client/core/host_callbacks.h"

#include <mutex>
#include <thread>

#include "client/core/sdk_context.h"

namespace Tarvik {

namespace {

constexpr const char* kEventName = "ktq_p_s_m";

enum class CallKind { message, event };

// One call in progress, on the calling thread's stack, linked into the record while the
// callback runs, so that keeping it needs no allocation.
struct CallRecord {
  CallKind kind = CallKind::message;
  int32_t zvid = 0;          // message: the user it was pulled for
  uint64_t generation = 0;   // event: the delegate's generation
  std::thread::id thread;
  CallRecord* next = nullptr;
  CallRecord* previous = nullptr;
};

// Guarded by config_mutex; constant-initialised.
CallRecord* first_call = nullptr;
uint64_t delegate_generation = 0;  // counts the replacements of the VireonDelegate

thread_local int callback_depth = 0;

// A record in the list while it lives, and the callback scope of this thread.
class CallInProgress {
 public:
  // REQUIRES: config_mutex held by the caller.
  explicit CallInProgress(CallRecord& record) : record_(record) {
    record_.thread = std::this_thread::get_id();
    record_.next = first_call;
    if (first_call != nullptr) first_call->previous = &record_;
    first_call = &record_;
  }
  // REQUIRES: config_mutex not held.
  ~CallInProgress() {
    std::lock_guard<std::mutex> lock(config_mutex);
    if (record_.previous != nullptr) {
      record_.previous->next = record_.next;
    } else {
      first_call = record_.next;
    }
    if (record_.next != nullptr) record_.next->previous = record_.previous;
    host_call_ended.notify_all();
  }
  CallInProgress(const CallInProgress&) = delete;
  CallInProgress& operator=(const CallInProgress&) = delete;

 private:
  CallRecord& record_;
};

struct CallbackScope {
  CallbackScope() { ++callback_depth; }
  ~CallbackScope() { --callback_depth; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

// Whether a call that matches is in progress on another thread. REQUIRES: config_mutex held.
template <class Match>
bool other_thread_calls(Match match) {
  const std::thread::id me = std::this_thread::get_id();
  for (const CallRecord* call = first_call; call != nullptr; call = call->next) {
    if (call->thread != me && match(*call)) return true;
  }
  return false;
}

}  // namespace

bool inside_host_callback() { return callback_depth > 0; }

bool hand_over_message(int32_t zvid, const std::string& text) {
  CallRecord record;
  record.kind = CallKind::message;
  record.zvid = zvid;
  MsgCallback on_msg = nullptr;
  void* context = nullptr;
  std::unique_lock<std::mutex> lock(config_mutex);
  if (zvid != 0 && !text.empty() && sdk_ctx.zvid != zvid) return false;
  on_msg = sdk_ctx.on_msg;
  context = sdk_ctx.callback_context;
  if (on_msg == nullptr) return true;
  const CallInProgress call(record);
  lock.unlock();
  const CallbackScope scope;
  on_msg(text.c_str(), context);
  return true;
}

void wait_for_handovers_of_earlier_users() {
  std::unique_lock<std::mutex> lock(config_mutex);
  host_call_ended.wait(lock, [] {
    return !other_thread_calls([](const CallRecord& call) {
      return call.kind == CallKind::message && call.zvid != 0 && call.zvid != sdk_ctx.zvid;
    });
  });
}

void report_token_expired() {
  // No export waits for this callback's calls: none is kept on record.
  TokenExpiredCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    callback = sdk_ctx.on_token_expired;
  }
  if (callback == nullptr) return;
  const CallbackScope scope;
  callback();
}

void report_event(const char* action, const std::string& payload) {
  CallRecord record;
  record.kind = CallKind::event;
  std::unique_lock<std::mutex> lock(config_mutex);
  const VireonDelegate delegate = sdk_ctx.vireon_delegate;
  if (delegate == nullptr) return;
  record.generation = delegate_generation;
  const CallInProgress call(record);
  lock.unlock();
  const CallbackScope scope;
  delegate(kEventName, action, payload.c_str(), 1);
}

void replace_vireon_delegate(VireonDelegate delegate) {
  std::unique_lock<std::mutex> lock(config_mutex);
  sdk_ctx.vireon_delegate = delegate;
  const uint64_t generation = ++delegate_generation;
  if (inside_host_callback()) return;
  host_call_ended.wait(lock, [generation] {
    return !other_thread_calls(
        [generation](const CallRecord& call) { return call.kind == CallKind::event && call.generation < generation; });
  });
}

}  // namespace Tarvik
