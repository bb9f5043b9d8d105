// A Windows host that ends its process while the library's task pulls: loads the harness
// library with LoadLibraryW, binds a user and sets the task pulling without pause, then waits
// for the test's word on its standard input (given once the test's server holds a pull of
// this host unanswered) and returns from main (ExitProcess ends the task's thread wherever it
// is), or first lets go of the library with FreeLibrary and then returns.
//
//   tarvik_exiting_host LIBRARY DATA_FOLDER exit|free-then-exit
// The servers come from the harness variables in the environment. Exit code 0 when the
// process ended normally; a crash or a hang at the end is the failure the caller looks for.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tarvik/tarvik.h"

namespace {

template <class Function>
Function* resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

std::wstring wide(const char* text) {
  std::wstring out;
  for (; *text != '\0'; ++text) out.push_back(*text == '/' ? L'\\' : static_cast<wchar_t>(*text));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[3], "exit") != 0 && std::strcmp(argv[3], "free-then-exit") != 0)) {
    std::fprintf(stderr, "usage: tarvik_exiting_host LIBRARY DATA_FOLDER exit|free-then-exit\n");
    return 2;
  }
  HMODULE library = LoadLibraryW(wide(argv[1]).c_str());
  if (library == nullptr) return 3;
  auto* init = resolve<decltype(initSDK)>(library, "initSDK");
  auto* bind = resolve<decltype(bindToken)>(library, "bindToken");
  auto* start = resolve<decltype(startTimeTask)>(library, "startTimeTask");
  if (init == nullptr || bind == nullptr || start == nullptr) return 4;
  if (init("brand", 3, "device-1", "en", "1.2", argv[2], nullptr, nullptr, 9, nullptr) != RET_OK) return 5;
  if (bind(7, "tok") != RET_OK) return 6;
  if (start(0, true) != RET_ALREADY_RUNNING) return 7;  // the bind started it; now without pause
  std::fgetc(stdin);  // the word, or the end of the input when the test is gone
  if (std::strcmp(argv[3], "free-then-exit") == 0) FreeLibrary(library);
  return 0;
}
