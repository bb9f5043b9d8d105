// Windows: the module is pinned once a thread of its own may run, so FreeLibrary never
// unmaps it; its destructors then run only at process exit, after the system has ended
// that thread, so they must not wait for it (nor take a lock it may have held).
#include "client/platform/module_lifetime.h"

#include <windows.h>

namespace Tarvik::platform {

namespace {
// Any address inside this module serves to find it.
const char kModuleAnchor = 0;
}  // namespace

void keep_module_for_threads() { keep_module_of(&kModuleAnchor); }

void keep_module_of(const void* code_address) {
  HMODULE module = nullptr;
  // Pinning an already pinned module is harmless; the handle needs no release.
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       static_cast<LPCWSTR>(code_address), &module);
}

bool unloading_may_wait_for_threads() { return false; }

}  // namespace Tarvik::platform
