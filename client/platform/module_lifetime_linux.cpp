// Linux: as on Windows, the module is pinned (RTLD_NODELETE, which dlclose respects for good)
// before its first thread starts. dlclose runs the destructors under the loader's lock, and a
// host callback on the task's thread may need that lock (dlopen, dlsym, a plugin loaded by an
// image decoder): a destructor that waited there for the task would wait for good. Pinned,
// the module's destructors run only at process exit, outside the loader's lock, where they
// may still wait for the task.
#include "client/platform/module_lifetime.h"

#include <dlfcn.h>

namespace Tarvik::platform {

namespace {
// Any address inside this module serves to find it.
const char kModuleAnchor = 0;
}  // namespace

void keep_module_for_threads() { keep_module_of(&kModuleAnchor); }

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
