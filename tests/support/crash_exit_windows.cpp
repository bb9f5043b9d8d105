// An unhandled exception on any thread ends the process with the exception's code, before
// a debugger is asked to take over.
#include <windows.h>

#include <cstdio>

#include "tests/support/crash_exit.h"

namespace tarvik_test {

namespace {

LONG WINAPI end_process(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  std::fprintf(stderr, "crash: exception 0x%08lx at %p\n", static_cast<unsigned long>(record->ExceptionCode),
               record->ExceptionAddress);
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), record->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void end_process_on_crash() { ::SetUnhandledExceptionFilter(end_process); }

}  // namespace tarvik_test
