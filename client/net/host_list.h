// The notification server's base URLs, primary then fallback, with the position of the one
// in use. Every request of every thread goes to current_host(); a transport error or the
// code "141000" moves it on with switch_host().
//
// Thread safety: hosts is fixed at load and read without a lock; index is atomic.
#ifndef TARVIK_CLIENT_NET_HOST_LIST_H
#define TARVIK_CLIENT_NET_HOST_LIST_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarvik {

struct HostList {
  std::atomic<int32_t> index{0};
  std::vector<std::string> hosts;

  // index 0, then the primary and the fallback of the deployment settings.
  HostList();
};

// Defined, with the other process-wide objects, in client/process_objects.cpp.
extern HostList host_list;

// A copy of the base URL in use; empty when index lies outside hosts.
std::string current_host();
// Moves index to the next base URL (wrapping) and logs "switch host=[%s]." (warning).
void switch_host();

}  // namespace Tarvik

#endif
