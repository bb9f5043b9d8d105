// A Linux host that ends its process while the library's task is inside its MsgCallback, and
// that callback goes on calling the library or the loader during the exit: loads the harness
// library with dlopen, binds a user, and returns from main once the first message reached the
// callback. The exit then runs the library's unload guard, which stops the task; meanwhile
// the callback, which learns that the exit has begun from a start that is refused,
//   calls    initSDK, startTimeTask and bindToken, which the exit must refuse for good
//   plugin   dlopen and dlclose of PLUGIN (an image decoder would load one), again and again
// and prints what it saw on a line of its own.
//
//   tarvik_exiting_host LIBRARY DATA_FOLDER calls|plugin PLUGIN
// The servers come from the harness variables in the environment. Exit code 0 when the
// process ended normally; a hang at the end is the failure the caller looks for.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tarvik/tarvik.h"

namespace {

decltype(&::initSDK) init = nullptr;
decltype(&::bindToken) bind = nullptr;
decltype(&::startTimeTask) start = nullptr;
std::string folder;
std::string plugin;
bool plugin_mode = false;
std::atomic<bool> entered{false};

void on_message(const char* message, void*);

int32_t init_again() {
  return init("brand", 3, "device-1", "en", "1.2", folder.c_str(), on_message, nullptr, 9, nullptr);
}

// Runs until the exit has begun (a start is refused), then makes its calls once more; or
// gives up after 60 s. Nothing here sends a request while the exit runs: the TLS library's
// own exit handler may already have run.
void keep_calling() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (plugin_mode) {
      void* loaded = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (loaded == nullptr) {
        std::printf("plugin not loaded: %s\n", dlerror());
        return;
      }
      dlclose(loaded);
    }
    if (start(0, true) == RET_NEED_INIT) {
      if (plugin_mode) {
        std::printf("plugin loaded during the exit\n");
      } else {
        const int32_t inited = init_again();
        const int32_t started = start(0, true);
        const int32_t bound = bind(7, "tok");
        std::printf("during the exit: initSDK=%d startTimeTask=%d bindToken=%d\n", inited, started, bound);
      }
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("the exit never began\n");
}

void on_message(const char* message, void*) {
  if (message[0] == '\0' || entered.exchange(true)) return;
  keep_calling();
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[3], "calls") != 0 && std::strcmp(argv[3], "plugin") != 0)) {
    std::fprintf(stderr, "usage: tarvik_exiting_host LIBRARY DATA_FOLDER calls|plugin PLUGIN\n");
    return 2;
  }
  folder = argv[2];
  plugin_mode = std::strcmp(argv[3], "plugin") == 0;
  plugin = argv[4];
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 3;
  init = reinterpret_cast<decltype(init)>(dlsym(library, "initSDK"));
  bind = reinterpret_cast<decltype(bind)>(dlsym(library, "bindToken"));
  start = reinterpret_cast<decltype(start)>(dlsym(library, "startTimeTask"));
  if (init == nullptr || bind == nullptr || start == nullptr) return 4;
  if (init_again() != RET_OK) return 5;
  if (bind(7, "tok") != RET_OK) return 6;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!entered && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!entered) return 7;
  return 0;  // the exit runs the library's unload guard while the callback calls on
}
