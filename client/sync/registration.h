// Registering the bound user and this device with the server (bind and unbind), and the
// envelope test every server response goes through.
//
// Thread safety: any thread; config_mutex is held only while values are read or the machine
// number is stored, never during the request.
#ifndef TARVIK_CLIENT_SYNC_REGISTRATION_H
#define TARVIK_CLIENT_SYNC_REGISTRATION_H

#include <cstdint>

#include "client/store/record_json.h"

namespace Tarvik {

// RET_OK, RET_RESPONSE_ERROR or RET_RESPONSE_DATA_EMPTY; tag names the request in the log.
int32_t check_response(const char* tag, const NotificationRecord& response);
// POST "/v1/qrn/token/bind"; on success the returned machine number goes to sdk_ctx.
// REQUIRES: config_mutex not held.
int32_t bind_svr_token();
// PUT "/v1/qrn/token/unbind"; on success the returned machine number goes to sdk_ctx.
int32_t unbind_svr_token();

}  // namespace Tarvik

#endif
