// The notification rules that the server answers to a rule request: the expiry of rules by the
// last server time a pull brought in, the rewriting of their relative template times into
// absolute ones, and the id list of the remaining rules for the host's "obtain" event.
//
// Thread safety: any thread, several calls at once; every JSON object is local to the call,
// and config_mutex is held only for each single read of last_server_time.
#ifndef TARVIK_CLIENT_SYNC_RULES_H
#define TARVIK_CLIENT_SYNC_RULES_H

#include <string>

namespace Tarvik {

// The rules object text data, compact, with every element of its "list" removed whose
// template's create_time + expire_time is not after last_server_time (none while that is 0),
// and in the elements that stay expire_time made create_time + expire_time and a positive
// sticky_expire made create_time + sticky_expire. Everything else passes through. An empty
// text when data is no valid JSON. Exceptions (memory) reach the caller.
// REQUIRES: config_mutex not held.
std::string process_rule_msgs(const std::string& data);

// The non-zero "rid" values of the elements of the "list" of rules, in list order, each as
// the signed decimal text of its low 32 bits, joined by ","; empty when there is none.
std::string get_rule_ids(const std::string& rules);

}  // namespace Tarvik

#endif
