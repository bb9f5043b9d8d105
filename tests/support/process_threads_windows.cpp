// The process's threads, from the system's process list (NtQuerySystemInformation).
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <vector>

#include "tests/support/process_threads.h"

namespace tarvik_test {

namespace {

constexpr ULONG kRunning = 2;  // ThreadState of the thread that asks
constexpr ULONG kWaiting = 5;  // ThreadState of a thread in a wait

using QueryFunction = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);

// This process's threads: their ids and states.
std::vector<SYSTEM_THREAD_INFORMATION> own_threads() {
  // Looked up once, at the first call. Without the function the list stays empty, so thread_count
  // gives 0 and no thread is found.
  static const auto query = reinterpret_cast<QueryFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  std::vector<SYSTEM_THREAD_INFORMATION> threads;
  if (query == nullptr) return threads;
  std::vector<unsigned char> buffer(1 << 16);
  ULONG needed = 0;
  NTSTATUS status;
  // The list can grow between two calls, so a larger buffer may again be too small; the loop asks
  // until the answer fits.
  while ((status = query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
         static_cast<NTSTATUS>(0xC0000004L)) {  // STATUS_INFO_LENGTH_MISMATCH
    // From 65536 bytes the next size is 131072, unless needed is at least that: 200000 gives
    // 204096, with room for threads started meanwhile.
    buffer.resize(buffer.size() * 2 > needed ? buffer.size() * 2 : needed + 4096);
  }
  if (status < 0) return threads;
  const auto self = static_cast<uintptr_t>(GetCurrentProcessId());
  for (size_t offset = 0;;) {
    const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
    if (reinterpret_cast<uintptr_t>(process->UniqueProcessId) == self) {
      // The thread records lie directly behind the process's fixed record. They are copied out
      // because buffer ends with this function.
      const auto* thread = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(process + 1);
      threads.assign(thread, thread + process->NumberOfThreads);
      break;
    }
    if (process->NextEntryOffset == 0) break;
    // The offset counts from the current entry, not from the start of the buffer, so it is added
    // up.
    offset += process->NextEntryOffset;
  }
  return threads;
}

// The result points into threads, so the caller must keep that vector alive while it reads the
// record.
const SYSTEM_THREAD_INFORMATION* find(const std::vector<SYSTEM_THREAD_INFORMATION>& threads, int id) {
  for (const SYSTEM_THREAD_INFORMATION& thread : threads) {
    if (reinterpret_cast<uintptr_t>(thread.ClientId.UniqueThread) == static_cast<uintptr_t>(id)) return &thread;
  }
  return nullptr;
}

}  // namespace

std::size_t thread_count() { return own_threads().size(); }

int kernel_thread_id() { return static_cast<int>(GetCurrentThreadId()); }

bool thread_exists(int id) { return find(own_threads(), id) != nullptr; }

bool thread_sleeps(int id) {
  const std::vector<SYSTEM_THREAD_INFORMATION> threads = own_threads();
  const SYSTEM_THREAD_INFORMATION* thread = find(threads, id);
  return thread != nullptr && thread->ThreadState == kWaiting;
}

bool thread_states_known() {
  const std::vector<SYSTEM_THREAD_INFORMATION> threads = own_threads();
  const SYSTEM_THREAD_INFORMATION* self = find(threads, kernel_thread_id());
  // The asking thread is surely running during the query, so another state here means the system
  // fills in none.
  return self != nullptr && self->ThreadState == kRunning;
}

}  // namespace tarvik_test
