// The open map database as AppState holds it. A map command takes it under the
// AppState lock and queries after releasing that lock, so no other command waits
// for a map query; the file's one connection serves one query at a time, in
// arrival order, under a lock of its own. Safe from any thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <type_traits>
#include <utility>

#include "base/fifo_mutex.h"
#include "vorl/map_db.h"

namespace korvath {

class SharedMap {
 public:
  explicit SharedMap(vorl::MapDb db) : db_(std::move(db)) {}

  // Runs query(db) with the connection to itself and answers what it answers.
  template <class Query>
  boost::asio::awaitable<std::invoke_result_t<Query&, vorl::MapDb&>> use(Query query) {
    co_await lock_.lock();
    FifoUnlockOnExit unlock(lock_);
    co_return query(db_);
  }

 private:
  FifoMutex lock_;
  vorl::MapDb db_;  // guarded by lock_
};

}  // namespace korvath
