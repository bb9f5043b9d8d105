// The token row (T_TOKEN): the bound user id, the device's client signature, the user token
// (protected at rest for the current user) and the machine number, moved between the store
// and sdk_ctx.
//
// Thread safety: save_token and load_token each hold token_row_mutex for their whole run;
// config_mutex is taken inside it, never the other way round.
#ifndef TARVIK_CLIENT_STORE_TOKEN_ROW_H
#define TARVIK_CLIENT_STORE_TOKEN_ROW_H

#include <cstdint>

namespace Tarvik {

// Copies the first token row, if any, into sdk_ctx. RET_OK, RET_SQL_PREPARE_FAILED, RET_ERROR.
// REQUIRES: config_mutex not held.
int32_t load_token();
// Replaces the token row with the current values of sdk_ctx. RET_OK, or the failing result.
// REQUIRES: config_mutex not held.
int32_t save_token();

}  // namespace Tarvik

#endif
