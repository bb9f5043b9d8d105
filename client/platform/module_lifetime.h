// Platform seam: how the library's module outlives the library's own thread.
//
// No code of the library may run after its module is unmapped. Where the unloading runs the
// static objects' destructors on the host's thread with nothing else held (Linux, dlclose),
// the unload guard stops the task and waits for its thread, and the module needs no help.
// Where it cannot wait (Windows: FreeLibrary runs the destructors under the loader lock,
// which an ending thread needs too, and at process exit the system has already ended every
// other thread, so a wait would never end), the module is pinned before its first thread
// starts: FreeLibrary then never unmaps it, and its destructors run only at process exit.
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
