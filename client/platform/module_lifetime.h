// Platform seam: how the library's module outlives the library's own thread.
//
// No code of the library may run after its module is unmapped, and no unloading may wait
// for the library's thread: the system runs the destructors of an unloaded module under its
// loader lock (dlclose, FreeLibrary), which the thread may need too (ending, or a host
// callback that loads a plugin). So on both platforms the module is pinned before its first
// thread starts: the host's unloading then never unmaps it, and its destructors run only at
// process exit. Where the exit runs them while the thread still exists (Linux), the unload
// guard stops the task and waits for it; where the system has already ended every other
// thread (Windows), a wait would never end.
//
// Thread safety: safe from any thread.
#ifndef TARVIK_CLIENT_PLATFORM_MODULE_LIFETIME_H
#define TARVIK_CLIENT_PLATFORM_MODULE_LIFETIME_H

namespace Tarvik::platform {

// Keeps the module mapped for as long as a thread of the library may run its code.
// REQUIRES: called before the thread is started.
void keep_module_for_threads();

// Keeps the module whose code holds code_address mapped until the process ends, whoever
// unloads it: for code run by threads that nobody waits for, such as the name lookup threads
// that libcurl leaves behind when a request ends before its lookup does. On Linux that is
// libcurl's own shared library, which the library's unloading would otherwise take along;
// on Windows libcurl is inside the library's module. Calling it again changes nothing.
void keep_module_of(const void* code_address);

// True when the destructors of the process-wide objects may wait for the library's thread
// to end; false where they run only once that thread can no longer be waited for.
bool unloading_may_wait_for_threads();

}  // namespace Tarvik::platform

#endif
