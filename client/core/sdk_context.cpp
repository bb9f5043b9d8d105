// The locked getters of sdk_ctx and the exports' initialisation test.
#include "client/core/sdk_context.h"

#include "client/core/logger.h"

namespace Tarvik {

namespace {
// Getters pass a member pointer, and the field is copied out before the guard unlocks, so a
// returned string is unaffected by later writes. Two getters in a row may still see different
// states.
template <class T>
T read_locked(T SdkContext::*field) {
  std::lock_guard<std::mutex> lock(config_mutex);
  return sdk_ctx.*field;
}
}  // namespace

bool SdkContext::is_inited() { return read_locked(&SdkContext::inited); }
int32_t SdkContext::get_zvid() { return read_locked(&SdkContext::zvid); }
std::string SdkContext::get_token() { return read_locked(&SdkContext::token); }
std::string SdkContext::get_client_sign() { return read_locked(&SdkContext::client_sign); }
std::string SdkContext::get_machine_no() { return read_locked(&SdkContext::machine_no); }
VireonDelegate SdkContext::get_vireon_delegate() { return read_locked(&SdkContext::vireon_delegate); }

bool require_inited() {
  if (SdkContext::is_inited()) return true;
  // is_inited has already released config_mutex here, as log_error requires.
  log_error("need init!");
  return false;
}

}  // namespace Tarvik
