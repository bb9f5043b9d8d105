// The threads of this process as Linux lists them under /proc/self/task, by kernel thread id
// (the id in the library's log prefix). No export tells whether the library started, ended
// or blocked a thread; these let a test see it at the moment it happens.
//
// Thread safety: any function, from any thread.
#ifndef TARVIK_TESTS_SUPPORT_PROCESS_THREADS_H
#define TARVIK_TESTS_SUPPORT_PROCESS_THREADS_H

#include <cstddef>

namespace tarvik_test {

// How many threads the process has now. A thread that was just joined may still be listed
// for a moment.
std::size_t thread_count();

// The kernel id of the calling thread.
int kernel_thread_id();

// Whether the thread with that kernel id still exists.
bool thread_exists(int id);

// Whether it exists and sleeps, as a thread blocked on a lock does (state "S").
bool thread_sleeps(int id);

}  // namespace tarvik_test

#endif
