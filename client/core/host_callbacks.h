// The calls the library makes into the host on its own: the MsgCallback of a pull, the
// TokenExpiredCallback and the VireonDelegate (the LoggerDelegate is the logger's). Each is
// read afresh under config_mutex for every call and called with no library lock held, so it
// may call the exports; the calls in progress are kept on record, so that the exports that
// change who may be called can wait for the calls that may no longer be made:
// - once setVireonDelegate has returned, no earlier delegate is called again and none is
//   still running on another thread;
// - once a bind of another user or an unbind has returned, no message of the earlier user
//   reaches the MsgCallback, nor is one still being handed over on another thread.
// Neither waits for a call on its own thread, which cannot end meanwhile. setVireonDelegate
// called from inside a host callback does not wait for calls on other threads either: two
// callbacks that each replaced the delegate would otherwise wait for each other.
//
// Thread safety: any thread. The record of calls is guarded by config_mutex, and waiters are
// woken through host_call_ended. REQUIRES (all): no library lock held by the caller.
#ifndef TARVIK_CLIENT_CORE_HOST_CALLBACKS_H
#define TARVIK_CLIENT_CORE_HOST_CALLBACKS_H

#include <condition_variable>
#include <cstdint>
#include <string>

#include "tarvik/tarvik.h"

namespace Tarvik {

// With config_mutex: woken whenever a host callback call ends. Defined, with the other
// process-wide objects, in client/process_objects.cpp.
extern std::condition_variable host_call_ended;

// True while this thread runs a host callback that the library called.
bool inside_host_callback();

// Hands text to the MsgCallback for a message pulled for user zvid (0: device-wide; an empty
// text is no message and is always handed over). A message of a user is handed over only
// while that user is still the bound one; false when it was withheld.
bool hand_over_message(int32_t zvid, const std::string& text);

// After the bound user changed in sdk_ctx: returns once no message of a user other than the
// bound one is being handed over on another thread.
void wait_for_handovers_of_earlier_users();

// Calls the TokenExpiredCallback that sdk_ctx holds, if any.
void report_token_expired();

// One usage event ("ktq_p_s_m", action, payload, count 1) to the VireonDelegate that sdk_ctx
// holds now; nothing when none is set.
void report_event(const char* action, const std::string& payload);

// Makes delegate the VireonDelegate (null clears it) and waits as described above.
void replace_vireon_delegate(VireonDelegate delegate);

}  // namespace Tarvik

#endif
