// Storing message records as new T_NOTIFICATION rows, one or a batch at a time: the 26
// columns from the record's keys (exact names), a default for every missing key, integer
// columns only from texts that SQLite stores as numbers (or "null"), the free texts in their
// stored form.
//
// Thread safety: any thread, concurrently with the other store operations; the only lock
// taken is config_mutex, inside SdkContext::get_zvid, when the record has no zvid (and, for
// a batch or a replace, the sole use of the connection, database.h).
#ifndef TARVIK_CLIENT_STORE_INSERT_H
#define TARVIK_CLIENT_STORE_INSERT_H

#include <cstdint>
#include <string>
#include <vector>

#include "client/store/record_json.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

// RET_OK (also when the row's (zvid, nid) is already stored: the stored row stays),
// RET_SQL_PREPARE_FAILED (a value an integer column refuses, no connection, or no prepare;
// nothing stored), RET_ERROR (the insert failed while it ran, or memory ran out; nothing
// stored). The record is not changed. REQUIRES: config_mutex not held.
int32_t insert_msg(const NotificationRecord& record);
// insert_msg; when the result is RET_SQL_PREPARE_FAILED because a value was refused by an
// integer column, refused_key names the record's key of that value (else it is left alone).
int32_t insert_msg(const NotificationRecord& record, std::string& refused_key);

// One message of a batch, and what became of it.
struct BatchedMessage {
  NotificationRecord record;    // as for insert_msg; its nid is the message's id
  bool already_stored = false;  // a row with this nid was stored for the user: not stored now
  bool tried = false;           // insert_msg ran for it
  int32_t inserted = RET_OK;    // insert_msg's result
  std::string refused_key;      // the key of a value that an integer column refused
};

// Storing a batch of new messages in one transaction: one commit for the whole batch instead
// of one per message, so one flush to disk, and never a batch stored in part. The
// transaction runs inside a sole use of the connection (database.h), so the store operations
// of other threads wait until it ends; nothing here calls the host.
//
// For every message of batch, in order: whether a row with its nid is stored for zvid (signed
// decimal), and when none is, insert_msg (a unique-index conflict then counts as already
// stored too). All in one transaction: RET_OK once it is committed,
// each message's own outcome then in it (a failed insert is that message's alone: SQLite
// undoes the failed statement, not the transaction). Otherwise nothing of the batch is
// stored: RET_ERROR when the transaction cannot begin or commit, or SQLite ended it after a
// failed insert (a full disk, an I/O error); RET_SQL_PREPARE_FAILED when no store is open.
// REQUIRES: config_mutex not held; no store operation under way on this thread.
int32_t insert_new_msgs(std::vector<BatchedMessage>& batch, const std::string& zvid);

// Deletes what delete_msg(nid, zvid) deletes and inserts record, in one transaction that no
// other thread's statement joins: when the insert does not succeed, the stored copies stay
// as they were. Results as insert_msg; RET_ERROR also when the transaction cannot begin or
// commit (the store locked by another connection for longer than this thread may wait).
// REQUIRES: config_mutex not held; no store operation under way on this thread.
int32_t replace_msg(const std::string& nid, const std::string& zvid, const NotificationRecord& record);

}  // namespace Tarvik

#endif
