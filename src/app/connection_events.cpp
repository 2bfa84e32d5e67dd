#include "app/connection_events.h"

#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/runtime.h"
#include "json/writer.h"

namespace korvath {

using telnet::ConnectionEvent;

void dispatch_connection_event(const CommandEnv& env, const telnet::ConnectionHandle& connection,
                               ConnectionEvent event) {
  if (std::holds_alternative<ConnectionEvent::Line>(event.value) ||
      std::holds_alternative<ConnectionEvent::Gmcp>(event.value)) {
    env.app.emit(kMudOutputEvent, telnet::to_json(event));
  } else if (const auto* echo = std::get_if<ConnectionEvent::EchoMode>(&event.value)) {
    env.app.emit(kEchoModeEvent, echo->active ? "true" : "false");
  } else if (std::holds_alternative<ConnectionEvent::MxpEnabled>(event.value)) {
    env.app.emit(kMudStatusEvent, json::quote("mxp-enabled"));
  } else {
    auto task = connection_lost_task(env, connection);
    env.runtime->spawn(std::move(task));
  }
}

boost::asio::awaitable<void> connection_lost_task(CommandEnv env, telnet::ConnectionHandle lost) {
  {
    StateLock state = co_await env.state->lock();
    if (state->mud_connection != lost) co_return;
    state->mud_connection.reset();
  }
  env.app.emit(kMudStatusEvent, json::quote("connection-lost"));
}

}  // namespace korvath
