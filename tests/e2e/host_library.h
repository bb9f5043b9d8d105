// A host's view of the library: loads a variant of the library as a host application does
// (dlopen, or LoadLibraryW on Windows) and resolves the exports by name. Each test process
// loads it once; the harness variant reads its servers from the environment when it loads
// (ScopedHarnessEnvironment).
#ifndef TARVIK_TESTS_E2E_HOST_LIBRARY_H
#define TARVIK_TESTS_E2E_HOST_LIBRARY_H

#include <stdexcept>
#include <string>

#include "tarvik/tarvik.h"
#include "tests/support/shared_library.h"

namespace tarvik_test {

class HostLibrary {
  void* handle_;  // first: the exports below are resolved from it

 public:
  explicit HostLibrary(const char* path = TARVIK_HARNESS_LIBRARY) : handle_(load_library(path)) {}
  ~HostLibrary() { unload(); }
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  void unload() {
    if (handle_ != nullptr) unload_library(handle_);
    handle_ = nullptr;
  }

  // The export named name, as a pointer of the export's own type.
  template <class Function>
  Function* get(const char* name) const {
    void* symbol = library_symbol(handle_, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Function*>(symbol);
  }

  bool has(const char* name) const { return library_symbol(handle_, name) != nullptr; }

  // Each export as a function pointer; null when the library lacks it (the symbol test
  // names what is missing).
#define TARVIK_EXPORT(name) \
  decltype(&::name) name = reinterpret_cast<decltype(&::name)>(library_symbol(handle_, #name))
  TARVIK_EXPORT(initSDK);
  TARVIK_EXPORT(releaseSDK);
  TARVIK_EXPORT(exitSDK);
  TARVIK_EXPORT(setLoggerDelegate);
  TARVIK_EXPORT(setVireonDelegate);
  TARVIK_EXPORT(setKTQIgnoreMsg);
  TARVIK_EXPORT(bindToken);
  TARVIK_EXPORT(unbindToken);
  TARVIK_EXPORT(startTimeTask);
  TARVIK_EXPORT(stopTimeTask);
  TARVIK_EXPORT(queryNotifications);
  TARVIK_EXPORT(queryNotificationUnreadCount);
  TARVIK_EXPORT(clearNotificationUnreadStateById);
  TARVIK_EXPORT(clearAllNotificationUnreadState);
  TARVIK_EXPORT(deleteNotificationById);
  TARVIK_EXPORT(deleteAllNotification);
  TARVIK_EXPORT(insertNotification);
  TARVIK_EXPORT(reqNotificationRules);
#undef TARVIK_EXPORT
};

}  // namespace tarvik_test

#endif
