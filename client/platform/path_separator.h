// Platform seam: the separator that joins the host's data folder and a file name in it.
// Windows takes either separator and keeps the one the host's folder name uses; on Linux
// only "/" separates folders, and "\" is an ordinary character of a name.
// Thread safety: no state; safe from any thread.
#ifndef TARVIK_CLIENT_PLATFORM_PATH_SEPARATOR_H
#define TARVIK_CLIENT_PLATFORM_PATH_SEPARATOR_H

#include <string>

namespace Tarvik::platform {

// The separator to put between folder and a file name in it. Windows: "/" when folder holds
// a "/" anywhere, else "\". Linux: always "/".
char separator_after(const std::string& folder);

}  // namespace Tarvik::platform

#endif
