// De-duplication of listed message records: one record per message id, the bound user's own
// copy preferred over the device-wide one, the records ordered by message id as text.
//
// Thread safety: a plain function over the caller's list; no shared state.
#ifndef TARVIK_CLIENT_STORE_UNIQUE_MSGS_H
#define TARVIK_CLIENT_STORE_UNIQUE_MSGS_H

#include "client/store/record_json.h"

namespace Tarvik {

// Keeps one record per "nid" (a record without one counts under the empty id) and leaves
// them in ascending byte order of that id ("10" before "9"). Of two records with one id, a
// stored record whose "zvid" is neither empty nor "0" stays; otherwise the later one takes
// its place.
void unique_msgs_by_nid(NotificationList& records);

}  // namespace Tarvik

#endif
