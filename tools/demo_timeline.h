// What the demo's notification server plays and what the demo host expects of it: the demo
// user, its token, and when the server expires and revokes a message. Both programs read
// these constants, so the host can wait for exactly the changes the server will make.
//
// Thread safety: constants only.
#ifndef TARVIK_TOOLS_DEMO_TIMELINE_H
#define TARVIK_TOOLS_DEMO_TIMELINE_H

#include <cstdint>

namespace tarvik_demo {

// The signed-in user of the demo and the bearer token the server accepts for it.
constexpr int32_t kDemoUserId = 1001;
constexpr const char* kDemoUserToken = "demo-user-token";

// The product the demo host registers as.
constexpr int32_t kDemoProductId = 7;
constexpr const char* kDemoClientSign = "demo-device-0001";

// One message lives this many seconds after the server starts; the server's clock moves
// with the real one, so the library deletes it at the first pull after that.
constexpr int64_t kExpiringMessageLifetime = 4;
// This many seconds after the server starts, it revokes one message on every later pull.
constexpr int64_t kRevokeAfter = 9;
// The ids of those two messages.
constexpr const char* kExpiringMessageId = "1900000000000000003";
constexpr const char* kRevokedMessageId = "1900000000000000004";

// Expiry and revocation land in different pulls: the host sees two store changes.
constexpr int kExpectedStoreChanges = 2;

// The host asks the library to pull this often (seconds, forced below the usual minimum).
constexpr int32_t kPullInterval = 2;

}  // namespace tarvik_demo

#endif
