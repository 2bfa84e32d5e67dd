/*
 * Moves batches of events from the stream processor through emitting to trigger matching, while
 * the backlog keeps count of them. dispatch counts a batch and queues it; emit_batches dispatches
 * its events, tells the backlog which load remains as lines and hands the batch to the trigger
 * queue.
 */
#include "app/connection_flow.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstddef>
#include <utility>

#include "app/connection_events.h"
#include "app/runtime.h"

namespace korvath {

namespace asio = boost::asio;

// The later initialisers read env_ and backlog_, not the moved-from parameters, so the members
// must stay declared in this order.
ConnectionFlow::ConnectionFlow(CommandEnv env, telnet::ConnectionHandle connection)
    : env_(std::move(env)),
      connection_(std::move(connection)),
      backlog_(std::make_shared<ReceivedBacklog>(env_.runtime->executor(), env_.app.events, env_.clock)),
      triggers_(std::make_shared<TriggerQueue>(env_, backlog_)) {}

namespace {

// The lines among `events`, from the load of all of them.
BacklogLoad line_load(const std::vector<telnet::ConnectionEvent>& events, BacklogLoad all) {
  // Subtracts what is not a line: from 5 events of 900 bytes, two of them other events of 100
  // bytes each, 3 and 700 remain. `all` must measure these same events by the same memory_size.
  for (const telnet::ConnectionEvent& event : events) {
    if (std::holds_alternative<telnet::ConnectionEvent::Line>(event.value)) continue;
    --all.count;
    all.bytes -= telnet::memory_size(event);
  }
  return all;
}

BacklogLoad load_of(const std::vector<telnet::ConnectionEvent>& events) {
  BacklogLoad load{events.size(), 0};
  for (const telnet::ConnectionEvent& event : events) load.bytes += telnet::memory_size(event);
  return load;
}

}  // namespace

asio::awaitable<void> ConnectionFlow::wait_for_capacity(size_t count, size_t bytes) {
  return backlog_->wait_for_capacity({count, bytes});
}

void ConnectionFlow::dispatch(std::vector<telnet::ConnectionEvent> events, size_t bytes) {
  triggers_->free_matched();
  const BacklogLoad load{events.size(), bytes};
  // Counted before the emitting task can see the batch, which could otherwise report it emitted
  // first.
  backlog_->events_queued(load);
  if (emitting_.put({std::move(events), load})) env_.runtime->spawn(emit_batches(shared_from_this()));
}

asio::awaitable<void> ConnectionFlow::emit_batches(std::shared_ptr<ConnectionFlow> self) {
  // Off the processor's thread: a spawn would run the task in the caller up to its first wait.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  for (;;) {
    std::vector<EventBatch> batches = self->emitting_.take();
    if (batches.empty()) co_return;
    for (EventBatch& batch : batches) {
      std::vector<telnet::ConnectionEvent>& events = batch.events;
      const size_t dispatched = dispatch_connection_events(self->env_, self->connection_, self->backlog_, events);
      BacklogLoad emitted = batch.load;
      if (dispatched < events.size()) {
        // A local close dropped the rest.
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(dispatched), events.end());
        emitted = load_of(events);
      }
      const BacklogLoad lines = line_load(events, emitted);
      // Passes the full load counted in dispatch, even if a close dropped part of it; with the
      // shortened load the dropped events would stay counted.
      self->backlog_->events_emitted(batch.load, lines);
      self->triggers_->push({std::move(events), lines});
    }
  }
}

}  // namespace korvath
