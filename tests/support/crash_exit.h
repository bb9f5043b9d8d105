// Makes a crash on any thread of a test process end that process at once with a failure
// exit code, over the platform's own means (crash_exit_posix.cpp, crash_exit_windows.cpp).
// On Linux the signal does so already. Under Wine an unhandled exception starts the
// debugger, which can end the process with exit code 0: a crash on a thread other than the
// test's own would then pass unseen.
//
// Thread safety: call it on the test's main thread before the threads it watches start.
#ifndef TARVIK_TESTS_SUPPORT_CRASH_EXIT_H
#define TARVIK_TESTS_SUPPORT_CRASH_EXIT_H

namespace tarvik_test {

void end_process_on_crash();

}  // namespace tarvik_test

#endif
