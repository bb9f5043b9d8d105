// The process-wide context of the notification client: the one SdkContext record sdk_ctx,
// the three plain mutexes, and the locked getters.
//
// Thread safety: every field of sdk_ctx is read and written only while config_mutex is held,
// and only for the copy in or out. A thread never holds two of config_mutex,
// time_task_mutex and logger_mutex at once, and no host callback runs under either of the
// first two.
#ifndef TARVIK_CLIENT_CORE_SDK_CONTEXT_H
#define TARVIK_CLIENT_CORE_SDK_CONTEXT_H

#include <cstdint>
#include <mutex>
#include <string>

#include "tarvik/tarvik.h"

namespace Tarvik {

struct SdkContext {
  bool inited = false;
  std::string brand;
  std::string client_sign;
  std::string lang;
  std::string token;
  std::string machine_no;
  std::string product_version;
  int32_t zvid = 0;
  int32_t pid = 0;
  int32_t m_pid = 0;
  MsgCallback on_msg = nullptr;
  TokenExpiredCallback on_token_expired = nullptr;
  VireonDelegate vireon_delegate = nullptr;
  void* callback_context = nullptr;
  int64_t last_server_time = 0;
  bool exiting = false;
  bool ignore_msg = false;

  // Each getter locks config_mutex, copies one field and unlocks.
  // REQUIRES: config_mutex not held by the caller.
  static bool is_inited();
  static int32_t get_zvid();
  static std::string get_token();
  static std::string get_client_sign();
  static std::string get_machine_no();
  static VireonDelegate get_vireon_delegate();
};

// Defined, with the other process-wide objects, in client/process_objects.cpp.
extern std::mutex time_task_mutex;
extern std::mutex config_mutex;
extern std::mutex logger_mutex;
extern SdkContext sdk_ctx;

// The initialisation test of the exports: false (after logging "need init!") when the
// library is not initialised.
bool require_inited();

}  // namespace Tarvik

#endif
