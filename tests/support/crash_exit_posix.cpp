// A crash signal ends the process with that signal, which every runner counts as a failure.
#include "tests/support/crash_exit.h"

namespace tarvik_test {

void end_process_on_crash() {}

}  // namespace tarvik_test
