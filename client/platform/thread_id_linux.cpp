// Linux: the kernel thread id.
#include "client/platform/thread_id.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Tarvik::platform {

int32_t current_thread_id() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

}  // namespace Tarvik::platform
