// Registering the bound user and this device with the server (bind and unbind, and a bind
// again after the machine number changed), and the envelope test every server response goes
// through.
//
// Thread safety: any thread. Registrations reach the server one at a time, in the order of
// the changes of the bound user that they stand for (see RegistrationTurn), so the server
// never hears an older state after a newer one. config_mutex is held only while values are
// read or the machine number is stored, never during the request.
#ifndef TARVIK_CLIENT_SYNC_REGISTRATION_H
#define TARVIK_CLIENT_SYNC_REGISTRATION_H

#include <cstdint>
#include <mutex>
#include <string>

#include "client/store/record_json.h"

namespace Tarvik {

// Defined, with the other process-wide objects, in client/process_objects.cpp. Recursive, so
// that a registration started on a thread that is inside one already (an export called from
// the log delegate) goes on.
extern std::recursive_mutex registration_mutex;

// While it lives, no other thread registers: a binding export holds it from its change of
// the bound user in sdk_ctx to the end of its request, so that changes and requests keep
// one order. The requests take it themselves as well.
// REQUIRES: none of config_mutex, time_task_mutex, logger_mutex and the token row's lock
// held by the caller.
class RegistrationTurn {
 public:
  RegistrationTurn() : lock_(registration_mutex) {}
  RegistrationTurn(const RegistrationTurn&) = delete;
  RegistrationTurn& operator=(const RegistrationTurn&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

// The user that a request was made for: the bound user's id and token as sdk_ctx held them.
struct BoundUser {
  int32_t zvid = 0;
  std::string token;
};

// RET_OK, RET_RESPONSE_ERROR or RET_RESPONSE_DATA_EMPTY; tag names the request in the log.
int32_t check_response(const char* tag, const NotificationRecord& response);
// POST "/v1/qrn/token/bind" for the user sdk_ctx holds; on success the returned machine
// number goes to sdk_ctx. REQUIRES: as for RegistrationTurn.
int32_t bind_svr_token();
// PUT "/v1/qrn/token/unbind" for the user sdk_ctx holds; on success the returned machine
// number goes to sdk_ctx. REQUIRES: as for RegistrationTurn.
int32_t unbind_svr_token();
// The bind of bind_svr_token again, for user only: sent only while sdk_ctx still holds that
// id and that token, and the token is not empty, at the moment the request is made. False
// when nothing was sent; true when it was, whatever the answer. REQUIRES: as for
// RegistrationTurn.
bool bind_svr_token_again(const BoundUser& user);

}  // namespace Tarvik

#endif
