// The token row (T_TOKEN): the bound user id, the device's client signature, the user token
// (protected at rest for the current user) and the machine number, moved between the store
// and sdk_ctx.
//
// Thread safety: save_token and load_token each hold token_row_mutex for their whole run;
// config_mutex is taken inside it, never the other way round.
#ifndef TARVIK_CLIENT_STORE_TOKEN_ROW_H
#define TARVIK_CLIENT_STORE_TOKEN_ROW_H

#include <cstdint>

struct sqlite3;

namespace Tarvik {

// Copies the first token row, if any, into sdk_ctx (an empty table leaves it as it was).
// A protected token that does not open (another user's or machine's) loads as an empty
// token; a token without the protected mark was stored in clear by an older version and
// loads as it stands. RET_OK, RET_SQL_PREPARE_FAILED (also without a connection), or
// RET_ERROR when reading the row fails or memory runs out (sdk_ctx then unchanged).
// REQUIRES: config_mutex not held.
int32_t load_token();
// load_token on the given connection (open_db loads before it makes a connection current).
int32_t load_token_from(sqlite3* db);
// Replaces the token row with the current values of sdk_ctx, the token protected for the
// current user (an empty token stays empty), in one transaction: the table holds the old row
// or the new one, never none. RET_OK, or the failing result, which is logged, the table then
// left as it was: RET_ERROR when the token cannot be protected, or the transaction cannot
// begin (the store locked by another connection for longer than this thread may wait) or
// commit. Nothing logs the token.
// REQUIRES: config_mutex not held; no store operation under way on this thread.
int32_t save_token();

}  // namespace Tarvik

#endif
