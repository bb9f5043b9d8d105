// Query values for request URLs.
#ifndef TARVIK_CLIENT_SYNC_QUERY_TEXT_H
#define TARVIK_CLIENT_SYNC_QUERY_TEXT_H

#include <string>

namespace Tarvik {

// value percent-encoded for a URL query: letters, digits and "-", ".", "_", "~" unchanged,
// every other byte as "%XX", so that a value holding "&" or "=" cannot add query keys.
std::string encode_query_value(const std::string& value);

}  // namespace Tarvik

#endif
