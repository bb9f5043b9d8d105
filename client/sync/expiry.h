// Applying a pull response's "server_time" and "revoke_msg_ids" to the store. Each answers
// whether the host should read its messages again: whether a message of the bound user or a
// device-wide message (zvid 0) was affected. Rows of other users stored on this device
// change too, but alone they do not make the answer true.
//
// Thread safety: runs on the pull's thread; config_mutex is held only for single reads and
// writes of sdk_ctx, never across a store statement.
#ifndef TARVIK_CLIENT_SYNC_EXPIRY_H
#define TARVIK_CLIENT_SYNC_EXPIRY_H

#include <string>

namespace Tarvik {

// Records the server time as last_server_time, clears ended sticky states and deletes
// expired messages (strict comparisons). An empty text changes nothing.
bool process_expired_msg(const std::string& server_time);
// Deletes the revoked ids, given as a JSON array text or as a comma-separated text. A stop
// request (stop_requested, task_state.h) ends the deleting after the id under way.
bool process_revoke_msg_ids(const std::string& revoke_ids);

}  // namespace Tarvik

#endif
