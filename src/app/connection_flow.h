// The way of one connection's events after its stream processor, in steps that
// run side by side, each on the batches of the one before and in their order:
// the processor's own task; an emitting task that makes each batch's page events
// and starts the work they call for (connection_events.h); the trigger matching
// (trigger_task.h). A batch moves on in one queue turn, and a step's task is
// started (a thread woken) only when its queue was idle. Everything moving counts
// in the connection's backlog (received_backlog.h), for which the processor waits,
// so a flood never piles up in memory; lines that wait only for the matching no
// longer hold up the emitting. Safe from any thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <vector>

#include "app/commands.h"
#include "app/received_backlog.h"
#include "app/trigger_task.h"
#include "base/batch_queue.h"
#include "telnet/connection.h"
#include "telnet/connection_event.h"
#include "telnet/connection_tasks.h"

namespace korvath {

class ConnectionFlow final : public telnet::EventTarget, public std::enable_shared_from_this<ConnectionFlow> {
 public:
  ConnectionFlow(CommandEnv env, telnet::ConnectionHandle connection);

  boost::asio::awaitable<void> wait_for_capacity(size_t count, size_t bytes) override;
  // Events of a local close that have not been emitted yet are dropped.
  void dispatch(std::vector<telnet::ConnectionEvent> events, size_t bytes) override;

  const ReceivedBacklog& backlog() const { return *backlog_; }

 private:
  static boost::asio::awaitable<void> emit_batches(std::shared_ptr<ConnectionFlow> self);

  const CommandEnv env_;
  const telnet::ConnectionHandle connection_;
  const std::shared_ptr<ReceivedBacklog> backlog_;
  const std::shared_ptr<TriggerQueue> triggers_;
  BatchQueue<EventBatch> emitting_;
};

}  // namespace korvath
