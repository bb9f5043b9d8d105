// The base URL list and the switch between primary and fallback.
#include "client/net/host_list.h"

#include "client/core/logger.h"
#include "client/net/deployment.h"

namespace Tarvik {

HostList::HostList() : hosts{deployment_primary_url(), deployment_fallback_url()} {}

std::string current_host() {
  int32_t i = host_list.index.load();
  if (i < 0 || static_cast<size_t>(i) >= host_list.hosts.size()) return "";
  return host_list.hosts[static_cast<size_t>(i)];
}

void switch_host() {
  const int32_t count = static_cast<int32_t>(host_list.hosts.size());
  int32_t expected = host_list.index.load();
  // One atomic step per switch, so two switches on two threads move it two places.
  while (!host_list.index.compare_exchange_weak(expected, expected + 1 >= count ? 0 : expected + 1)) {
  }
  log_warn("switch host=[%s].", current_host().c_str());
}

}  // namespace Tarvik
