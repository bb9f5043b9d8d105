// The standard options every server request uses: a 5-second time-out and the five header
// lines, in their fixed order.
#ifndef TARVIK_CLIENT_SYNC_REQUEST_OPTIONS_H
#define TARVIK_CLIENT_SYNC_REQUEST_OPTIONS_H

#include "client/core/sdk_context.h"
#include "client/net/http_options.h"

namespace Tarvik {

// Sets timeout_ms to 5000 and appends the five header lines, completed with the token,
// product version and language of ctx. Callers read the values of their body or query in
// the same hold of config_mutex, and release it before the request.
// REQUIRES: config_mutex held when ctx is sdk_ctx.
void init_standard_options(HttpOptions& options, const SdkContext& ctx);

}  // namespace Tarvik

#endif
