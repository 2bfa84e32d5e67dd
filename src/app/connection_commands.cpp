/*
 * Opens, closes and re-registers the one MUD connection kept in the application state. A new
 * handle goes through its steps in a fixed order: its stream processor starts, the socket opens,
 * the GMCP fallback task starts, and then the state takes the handle. The handle in the state also
 * decides whether a later loss is reported, because connection_lost_task compares against it.
 */
#include "app/connection_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/connection_events.h"
#include "app/connection_flow.h"
#include "app/runtime.h"
#include "base/control_chars.h"
#include "json/writer.h"
#include "telnet/connection_tasks.h"

namespace korvath {

namespace asio = boost::asio;
using telnet::ConnectionHandle;

std::shared_ptr<ConnectionFlow> start_stream_processor(const CommandEnv& env, const ConnectionHandle& handle) {
  auto flow = std::make_shared<ConnectionFlow>(env, handle);
  env.runtime->spawn(telnet::stream_processor_task(handle, flow));
  return flow;
}

namespace {

asio::awaitable<Reply> connect(CommandEnv env, Args args, telnet::ConnectionLimits limits) {
  KORVATH_CO_TRY(std::string host, args.text("host"));
  KORVATH_CO_TRY(uint16_t port, args.u16("port"));
  // The resolver would read such a name only up to a NUL, so it could reach
  // another host than the one shown; refused before anything changes.
  if (has_control_character(host)) co_return make_error("Invalid host name: it holds a control character");

  StateLock state = co_await env.state->lock();
  // Taken out of the state before the close, so a loss reported late for the old connection no
  // longer matches in connection_lost_task, and a failed open below leaves the state with no
  // connection.
  std::optional<ConnectionHandle> old = std::exchange(state->mud_connection, std::nullopt);
  if (old) {
    state->timer_manager.stop_all_running_timers();
    co_await telnet::close_connection(*old);
  }
  old.reset();

  ConnectionHandle handle = telnet::new_connection_handle(env.clock, limits.write_timeout);
  start_stream_processor(env, handle);
  Status opened = co_await telnet::open_connection(std::move(host), port, handle, limits.connect_timeout);
  if (!opened) {
    // The processor already runs on this handle; the local close makes dispatch_connection_events
    // drop what it still reports, so a failed connect answers just its error.
    handle.mark_closed_locally();
    co_return std::move(opened).take_error();
  }

  auto fallback = telnet::gmcp_fallback_task(handle);
  env.runtime->spawn(std::move(fallback));
  // A loss that arrives during the open waits for the lock held here, so connection_lost_task
  // finds this handle stored and cleans it up.
  state->mud_connection = handle;
  state->timer_manager.start_auto_start_timers();
  env.app.emit(kMudStatusEvent, json::quote("connected"));
  co_return std::string(kNullReply);
}

asio::awaitable<Reply> disconnect(CommandEnv env) {
  StateLock state = co_await env.state->lock();
  state->timer_manager.stop_all_running_timers();
  state->active_speedwalk.reset();
  std::optional<ConnectionHandle> old = std::exchange(state->mud_connection, std::nullopt);
  if (old) co_await telnet::close_connection(*old);
  // Emitted even when there was no connection to close.
  env.app.emit(kMudStatusEvent, json::quote("disconnected"));
  co_return std::string(kNullReply);
}

asio::awaitable<Reply> resend_gmcp_registration(CommandEnv env) {
  std::optional<ConnectionHandle> handle;
  {
    StateLock state = co_await env.state->lock();
    handle = state->mud_connection;
  }
  if (!handle) co_return make_error("Not connected");
  co_await telnet::send_gmcp_registration(*handle);
  co_return std::string(kNullReply);
}

}  // namespace

void add_connection_commands(CommandRegistry& registry, telnet::ConnectionLimits limits) {
  registry.add_task("connect", [limits](CommandEnv env, Args args) {
    return connect(std::move(env), std::move(args), limits);
  });
  registry.add_task("disconnect", [](CommandEnv env, Args) { return disconnect(std::move(env)); });
  registry.add_task("resend_gmcp_registration",
                    [](CommandEnv env, Args) { return resend_gmcp_registration(std::move(env)); });
}

}  // namespace korvath
