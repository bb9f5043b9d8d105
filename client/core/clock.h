// The wall clock in whole seconds since the Unix epoch: receive times, default creation
// times and the background task's pull interval all count in it.
#ifndef TARVIK_CLIENT_CORE_CLOCK_H
#define TARVIK_CLIENT_CORE_CLOCK_H

#include <cstdint>
#include <ctime>

namespace Tarvik {

inline int64_t wall_clock_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace Tarvik

#endif
