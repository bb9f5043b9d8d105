// Storing a batch of new messages in one transaction (see insert_batch.h).
#include "client/store/insert_batch.h"

#include <exception>

#include "client/store/database.h"
#include "client/store/insert.h"
#include "client/store/messages.h"
#include "client/store/statement.h"
#include "tarvik/tarvik.h"

namespace Tarvik {

int32_t insert_new_msgs(std::vector<BatchedMessage>& batch, const std::string& zvid) {
  try {
    const ConnectionUse connection(ConnectionUse::Sharing::sole);
    if (connection.get() == nullptr) return RET_SQL_PREPARE_FAILED;
    Transaction transaction(connection.get());
    if (!transaction.begun()) return RET_ERROR;
    for (BatchedMessage& message : batch) {
      // Inside the transaction, so the same id twice in one batch is stored once.
      message.already_stored = has_msg(value_or_empty(message.record, "nid"), zvid);
      if (message.already_stored) continue;
      message.tried = true;
      message.inserted = insert_msg(message.record, message.refused_key);
      // Once SQLite has rolled the transaction back, what the batch stored before is gone,
      // and a further insert would be stored on its own.
      if (message.inserted != RET_OK && !transaction.active()) return RET_ERROR;
    }
    return transaction.commit() ? RET_OK : RET_ERROR;
  } catch (const std::exception&) {
    return RET_ERROR;  // rolled back
  }
}

}  // namespace Tarvik
