// Storing a batch of new messages in one transaction: one commit for the whole batch instead
// of one per message, so one flush to disk, and never a batch stored in part.
//
// Thread safety: any thread. The transaction runs inside a sole use of the connection
// (database.h), so the store operations of other threads wait until it ends; nothing here
// calls the host.
#ifndef TARVIK_CLIENT_STORE_INSERT_BATCH_H
#define TARVIK_CLIENT_STORE_INSERT_BATCH_H

#include <cstdint>
#include <string>
#include <vector>

#include "client/store/record_json.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

// One message of a batch, and what became of it.
struct BatchedMessage {
  NotificationRecord record;    // as for insert_msg; its nid is the message's id
  bool already_stored = false;  // a row with this nid was stored for the user: not inserted
  bool tried = false;           // insert_msg ran for it
  int32_t inserted = RET_OK;    // insert_msg's result
  std::string refused_key;      // the key of a value that an integer column refused
};

// For every message of batch, in order: whether a row with its nid is stored for zvid (signed
// decimal), and when none is, insert_msg. All in one transaction: RET_OK once it is committed,
// each message's own outcome then in it (a failed insert is that message's alone: SQLite
// undoes the failed statement, not the transaction). Otherwise nothing of the batch is
// stored: RET_ERROR when the transaction cannot begin or commit, or SQLite ended it after a
// failed insert (a full disk, an I/O error); RET_SQL_PREPARE_FAILED when no store is open.
// REQUIRES: config_mutex not held; no store operation under way on this thread.
int32_t insert_new_msgs(std::vector<BatchedMessage>& batch, const std::string& zvid);

}  // namespace Tarvik

#endif
