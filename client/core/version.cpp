// The module version, through the platform seam.
#include "client/core/version.h"

#include "client/platform/module_version.h"

namespace Tarvik {

std::string get_sdk_version() { return platform::module_version(); }

}  // namespace Tarvik
