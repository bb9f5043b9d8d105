// The statements over T_NOTIFICATION: counting, listing, testing, deleting and expiring
// stored messages. Every value reaches its statement as a bound parameter; condition texts
// hold only column names, operators, the library's own constants and parameters.
//
// Thread safety: as the store's connection (database.h); only query_unread_nids takes a
// library lock, config_mutex, while it reads zvid.
#ifndef TARVIK_CLIENT_STORE_MESSAGES_H
#define TARVIK_CLIENT_STORE_MESSAGES_H

#include <cstdint>
#include <list>
#include <string>

#include "client/store/database.h"
#include "client/store/record_json.h"

namespace Tarvik {

struct MsgFilter {
  std::string condition;  // SQL condition with positional parameters; empty: every row
  SqlValues values;       // one per parameter, in order
};

enum MsgOrder { ORDER_NONE, ORDER_CREATE_TIME_ASC, ORDER_CREATE_TIME_DESC };

int32_t count_msgs(const MsgFilter& filter, int32_t& count);
int32_t query_unread_nids(std::list<std::string>& nids);
// limit <= 0: no limit (offset unused); a negative offset counts as 0.
int32_t query_msgs(const MsgFilter& filter, MsgOrder order, int32_t offset, int32_t limit,
                   NotificationList& records);
bool has_msg(const std::string& nid, const std::string& zvid);
int32_t delete_msg(const std::string& nid, const std::string& zvid);
bool is_msg_read(const std::string& nid, const std::string& zvid);
int32_t count_expired_msgs(const std::string& zvid, bool sticky, int64_t time);
bool cancel_sticky_expire_msg(int64_t time);
bool delete_expire_msg(int64_t time);

}  // namespace Tarvik

#endif
