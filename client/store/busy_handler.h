// Waiting for another process's lock on the store file. Every connection of the store gets
// the busy handler installed here: while the lock lasts it retries in short steps and adds the
// time to total_lock_wait() (client/core/lock_wait_budget.h), and it gives up once the budget
// of any thread now taking part in a store operation is spent, the waiting thread's own
// included.
//
// Why the others' budgets count: the connection is shared and full-mutex, so while one
// thread's statement sleeps in the handler, SQLite keeps the connection's mutex and every
// other thread's statement waits behind it, with no handler of its own to give up; and while
// a sole ConnectionUse (a transaction) waits, the others wait for connection_mutex. Giving up
// at the earliest of their limits lets each of them reach the connection within its own
// budget, meet the lock with that budget spent and fail at once.
//
// Thread safety: any thread; a ConnectionWaiter belongs to the thread that made it.
#ifndef TARVIK_CLIENT_STORE_BUSY_HANDLER_H
#define TARVIK_CLIENT_STORE_BUSY_HANDLER_H

#include "client/core/lock_wait_budget.h"

struct sqlite3;

namespace Tarvik {

// The calling thread's part in a store operation, from before it waits for the connection
// until it has let go of it: its budget is on record for the busy handler meanwhile. Where no
// budget is open on the thread (a store operation called on its own), it opens one for the
// life of this object.
class ConnectionWaiter {
 public:
  ConnectionWaiter();
  ~ConnectionWaiter();
  ConnectionWaiter(const ConnectionWaiter&) = delete;
  ConnectionWaiter& operator=(const ConnectionWaiter&) = delete;

  // The earliest limit of the waiters on record; LockWaitTime::max() when there is none.
  static LockWaitTime earliest_limit();

 private:
  LockWaitBudget budget_;
  LockWaitTime limit_;
  ConnectionWaiter* previous_ = nullptr;
  ConnectionWaiter* next_ = nullptr;
};

// Makes db wait for another connection's lock as described above, in place of SQLite's own
// busy time-out. REQUIRES: db not null.
void install_busy_handler(sqlite3* db);

}  // namespace Tarvik

#endif
