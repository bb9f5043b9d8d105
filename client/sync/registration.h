// Registering the bound user and this device with the server (bind and unbind, and a bind
// again after the machine number changed), and the envelope test every server response goes
// through.
//
// Thread safety: any thread. Registrations reach the server one at a time, in the order of
// the changes of the bound user that they stand for (see RegistrationTurn), so the server
// never hears an older state after a newer one. config_mutex is held only while values are
// read or the outcome is stored, never during the request.
#ifndef TARVIK_CLIENT_SYNC_REGISTRATION_H
#define TARVIK_CLIENT_SYNC_REGISTRATION_H

#include <cstdint>
#include <mutex>
#include <string>

#include "client/store/record_json.h"

namespace Tarvik {

// Defined, with the other process-wide objects, in client/process_objects.cpp. Recursive, so
// that a registration started on a thread that is inside one already goes on.
extern std::recursive_mutex registration_mutex;

// While it lives, no other thread registers: a binding export holds it from its request to
// its saved token row, so that changes and requests keep one order. The requests take it
// themselves as well.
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

// A user as a registration names it: the id and the bearer token.
struct BoundUser {
  int32_t zvid = 0;
  std::string token;
};

// RET_OK, RET_RESPONSE_ERROR or RET_RESPONSE_DATA_EMPTY; tag names the request in the log.
int32_t check_response(const char* tag, const NotificationRecord& response);
// POST "/v1/qrn/token/bind" for user (its id in the body, its token in the Authorization
// line) and the device settings of sdk_ctx. On success user becomes the bound user of sdk_ctx
// together with the machine number the server returned, in one hold of config_mutex; on any
// failure sdk_ctx is left as it was. REQUIRES: as for RegistrationTurn.
int32_t bind_svr_token(const BoundUser& user);
// PUT "/v1/qrn/token/unbind" for the user sdk_ctx holds. On success that user is forgotten
// (id 0, empty token) together with storing the returned machine number, in one hold of
// config_mutex; on failure sdk_ctx is left as it was. REQUIRES: as for RegistrationTurn.
int32_t unbind_svr_token();
// The bind of bind_svr_token again, for user only: sent only while sdk_ctx still holds that
// id and that token, and the token is not empty, at the moment the request is made; the
// returned machine number is stored only while it still does. False when nothing was sent;
// true when it was, whatever the answer. REQUIRES: as for RegistrationTurn.
bool bind_svr_token_again(const BoundUser& user);

}  // namespace Tarvik

#endif
