// Storing one message record as a new T_NOTIFICATION row: the 26 columns from the record's
// keys (exact names), a default for every missing key, integer columns only from texts that
// SQLite stores as numbers (or "null"), the free texts in their stored form.
//
// Thread safety: any thread, concurrently with the other store operations; the only lock
// taken is config_mutex, inside SdkContext::get_zvid, when the record has no zvid.
#ifndef TARVIK_CLIENT_STORE_INSERT_H
#define TARVIK_CLIENT_STORE_INSERT_H

#include <cstdint>
#include <string>

#include "client/store/record_json.h"

namespace Tarvik {

// RET_OK (also when the row's (zvid, nid) is already stored: the stored row stays),
// RET_SQL_PREPARE_FAILED (a value an integer column refuses, no connection, or no prepare;
// nothing stored), RET_ERROR (the insert failed while it ran, or memory ran out; nothing
// stored). The record is not changed. REQUIRES: config_mutex not held.
int32_t insert_msg(const NotificationRecord& record);
// insert_msg; when the result is RET_SQL_PREPARE_FAILED because a value was refused by an
// integer column, refused_key names the record's key of that value (else it is left alone).
int32_t insert_msg(const NotificationRecord& record, std::string& refused_key);

// Deletes what delete_msg(nid, zvid) deletes and inserts record, in one transaction that no
// other thread's statement joins: when the insert does not succeed, the stored copies stay
// as they were. Results as insert_msg; RET_ERROR also when the transaction cannot begin or
// commit (the store locked by another connection for longer than this thread may wait).
// REQUIRES: config_mutex not held; no store operation under way on this thread.
int32_t replace_msg(const std::string& nid, const std::string& zvid, const NotificationRecord& record);

}  // namespace Tarvik

#endif
