// Windows: either separator works; the one the host's folder name uses is kept.
#include "client/platform/path_separator.h"

namespace Tarvik::platform {

char separator_after(const std::string& folder) {
  return folder.find('/') != std::string::npos ? '/' : '\\';
}

}  // namespace Tarvik::platform
