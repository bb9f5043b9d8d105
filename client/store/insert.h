// Storing one message record as a new T_NOTIFICATION row.
#ifndef TARVIK_CLIENT_STORE_INSERT_H
#define TARVIK_CLIENT_STORE_INSERT_H

#include <cstdint>

#include "client/store/record_json.h"

namespace Tarvik {

// RET_OK (also when the row's (zvid, nid) is already stored: the stored row stays),
// RET_SQL_PREPARE_FAILED (a value an integer column refuses, or no prepare; nothing stored),
// RET_ERROR. REQUIRES: config_mutex not held.
int32_t insert_msg(const NotificationRecord& record);

}  // namespace Tarvik

#endif
