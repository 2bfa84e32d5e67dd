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

ConnectionFlow::ConnectionFlow(CommandEnv env, telnet::ConnectionHandle connection)
    : env_(std::move(env)),
      connection_(std::move(connection)),
      backlog_(std::make_shared<ReceivedBacklog>(env_.runtime->executor(), env_.app.events, env_.clock)),
      triggers_(std::make_shared<TriggerQueue>(env_, backlog_)) {}

asio::awaitable<void> ConnectionFlow::make_room(size_t count) { return backlog_->make_room(count); }

void ConnectionFlow::dispatch(std::vector<telnet::ConnectionEvent> events) {
  triggers_->free_matched();
  backlog_->events_added(events.size());
  if (emitting_.put(std::move(events))) env_.runtime->spawn(emit_batches(shared_from_this()));
}

asio::awaitable<void> ConnectionFlow::emit_batches(std::shared_ptr<ConnectionFlow> self) {
  // Off the processor's thread: a spawn would run the task in the caller up to its first wait.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  for (;;) {
    std::vector<std::vector<telnet::ConnectionEvent>> batches = self->emitting_.take();
    if (batches.empty()) co_return;
    for (std::vector<telnet::ConnectionEvent>& batch : batches) {
      const size_t dispatched = dispatch_connection_events(self->env_, self->connection_, self->backlog_, batch);
      self->backlog_->events_done(batch.size() - dispatched);
      batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(dispatched), batch.end());
      self->triggers_->push(std::move(batch));
    }
  }
}

}  // namespace korvath
