// The standard request options.
#include "client/sync/request_options.h"

namespace Tarvik {

// Fills options from ctx without taking a lock itself; a second call on the same options would
// list every header twice, while timeout_ms is merely set again.
void init_standard_options(HttpOptions& options, const SdkContext& ctx) {
  options.timeout_ms = 5000;
  options.headers.push_back("X-Client-Type: 1");
  options.headers.push_back("Content-Type: application/json");
  options.headers.push_back("Authorization: Bearer " + ctx.token);
  options.headers.push_back("X-Prod-Ver: " + ctx.product_version);
  options.headers.push_back("X-Lang: " + ctx.lang);
}

}  // namespace Tarvik
