// Turns what a connection's stream processor reports into events for the page
// ("mud-output", "echo-mode", "mud-status") and background work, and cleans up
// after the server closed a connection. The dispatcher runs on the connection's
// emitting task (connection_flow.h), never waits and never locks AppState;
// connection_lost_task locks it once.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <vector>

#include "app/commands.h"
#include "app/received_backlog.h"
#include "host/page_events.h"
#include "telnet/connection.h"
#include "telnet/connection_event.h"

namespace korvath {

// Emits or starts what the events of `connection` call for, in their order: lines
// and GMCP messages as "mud-output", echo changes as "echo-mode", markup mode as
// "mud-status" "mxp-enabled"; Disconnected starts connection_lost_task. Each GMCP
// message of module exactly "char.vitals" starts a vitals task, counted in
// `backlog`. Once `connection` is closed locally the rest is dropped. Answers how
// many of the events were dispatched; the events stay as they were, for the
// trigger matching of their lines.
size_t dispatch_connection_events(const CommandEnv& env, const telnet::ConnectionHandle& connection,
                                  const std::shared_ptr<ReceivedBacklog>& backlog,
                                  const std::vector<telnet::ConnectionEvent>& events);

// After the server closed `lost`: when `lost` is still the open connection, the
// running timers stop, it is cleared and "mud-status" "connection-lost" emitted. A connection that a later
// connect or disconnect has already replaced or closed is left alone, and
// nothing is emitted (those commands report their own status).
boost::asio::awaitable<void> connection_lost_task(CommandEnv env, telnet::ConnectionHandle lost);

}  // namespace korvath
