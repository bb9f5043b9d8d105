// The threads of this process as the system lists them, by the operating system's thread id
// (the id in the library's log prefix): /proc/self/task on Linux (process_threads_posix.cpp),
// the system's process list on Windows (process_threads_windows.cpp). No export tells
// whether the library started, ended or blocked a thread; these let a test see it at the
// moment it happens.
//
// Thread safety: any function, from any thread.
#ifndef TARVIK_TESTS_SUPPORT_PROCESS_THREADS_H
#define TARVIK_TESTS_SUPPORT_PROCESS_THREADS_H

#include <cstddef>

namespace tarvik_test {

// How many threads the process has now. A thread that was just joined may still be listed
// for a moment.
std::size_t thread_count();

// The operating system's id of the calling thread.
int kernel_thread_id();

// Whether the thread with that id still exists.
bool thread_exists(int id);

// Whether it exists and sleeps, as a thread blocked on a lock does (Linux state "S",
// Windows state "waiting").
bool thread_sleeps(int id);

// Whether the system tells the threads' states at all, so that thread_sleeps can be true:
// Linux does, and Windows does, but Wine lists every thread without one.
bool thread_states_known();

}  // namespace tarvik_test

#endif
