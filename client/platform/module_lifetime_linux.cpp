// Linux: dlclose runs the destructors on the host's thread, which can wait for the task.
// A module that must stay is marked RTLD_NODELETE, which dlclose respects for good.
#include "client/platform/module_lifetime.h"

#include <dlfcn.h>

namespace Tarvik::platform {

void keep_module_for_threads() {}

void keep_module_of(const void* code_address) {
  Dl_info info{};
  if (dladdr(code_address, &info) == 0 || info.dli_fname == nullptr) return;
  // Only raises the flag of the loaded module; the reference this takes is given back at
  // once, the flag stays.
  void* module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (module != nullptr) dlclose(module);
}

bool unloading_may_wait_for_threads() { return true; }

}  // namespace Tarvik::platform
