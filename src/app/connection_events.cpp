/*
 * Routes each reported event by its type: page events are emitted at once, while vitals handling
 * and the cleanup after a loss are spawned on the runtime. Each event is dispatched inside
 * run_if_open, which ties it to the connection still being open. The cleanup checks under the
 * state lock whether the lost connection is still the current one.
 */
#include "app/connection_events.h"

#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/runtime.h"
#include "app/vitals_commands.h"
#include "json/writer.h"

namespace korvath {

using telnet::ConnectionEvent;

namespace {

// Emits or starts what one event calls for.
void dispatch_event(const CommandEnv& env, const telnet::ConnectionHandle& connection,
                    const std::shared_ptr<ReceivedBacklog>& backlog, const ConnectionEvent& event) {
  if (std::holds_alternative<ConnectionEvent::Line>(event.value)) {
    env.app.events->emit_line(telnet::LineForPage(event));
  } else if (const auto* gmcp = std::get_if<ConnectionEvent::Gmcp>(&event.value)) {
    env.app.events->emit_gmcp(gmcp->module, telnet::to_json(event));
    if (gmcp->module == kVitalsModule) {
      auto task = vitals_task(env, gmcp->data);
      // start_task runs before the spawn, so the backlog counts the task from this moment and not
      // from when it first gets to run.
      env.runtime->spawn(run_counted(ReceivedBacklog::start_task(backlog), std::move(task)));
    }
  } else if (const auto* echo = std::get_if<ConnectionEvent::EchoMode>(&event.value)) {
    env.app.emit(kEchoModeEvent, echo->active ? "true" : "false");
  } else if (std::holds_alternative<ConnectionEvent::MxpEnabled>(event.value)) {
    env.app.emit(kMudStatusEvent, json::quote("mxp-enabled"));
  } else {
    auto task = connection_lost_task(env, connection);
    env.runtime->spawn(std::move(task));
  }
}

}  // namespace

size_t dispatch_connection_events(const CommandEnv& env, const telnet::ConnectionHandle& connection,
                                  const std::shared_ptr<ReceivedBacklog>& backlog,
                                  const std::vector<ConnectionEvent>& events) {
  // One event at a time while the connection is open: nothing follows a local
  // close, and a close waits for one event at most.
  size_t dispatched = 0;
  // The bound is tested first, so the index stays valid. With five events and a local close after
  // the second, the third call is refused and the answer is 2.
  while (dispatched < events.size() &&
         connection.run_if_open([&] { dispatch_event(env, connection, backlog, events[dispatched]); })) {
    ++dispatched;
  }
  return dispatched;
}

boost::asio::awaitable<void> connection_lost_task(CommandEnv env, telnet::ConnectionHandle lost) {
  {
    StateLock state = co_await env.state->lock();
    if (state->mud_connection != lost) co_return;
    state->timer_manager.stop_all_running_timers();
    state->active_speedwalk.reset();
    state->mud_connection.reset();
  }
  // Outside the lock's scope, so emitting does not hold up the state.
  env.app.emit(kMudStatusEvent, json::quote("connection-lost"));
}

}  // namespace korvath
