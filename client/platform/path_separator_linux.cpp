// Linux: folders are separated by "/" alone.
#include "client/platform/path_separator.h"

namespace Tarvik::platform {

char separator_after(const std::string&) { return '/'; }

}  // namespace Tarvik::platform
