// The connection commands of the command bridge: connect, disconnect and
// resend_gmcp_registration. connect and disconnect hold the AppState lock for
// their whole run; resend_gmcp_registration copies the handle and writes after
// releasing it. All run on the runtime.
#pragma once

#include <memory>

#include "app/commands.h"
#include "app/connection_flow.h"
#include "telnet/connection.h"

namespace korvath {

// `limits` bounds connecting and every write of the connections these commands
// open; the defaults are the program's.
void add_connection_commands(CommandRegistry& registry, telnet::ConnectionLimits limits = {});

// Starts the stream processor of a new connection (before it is opened) and the
// way of its events (connection_flow.h), as connect does.
std::shared_ptr<ConnectionFlow> start_stream_processor(const CommandEnv& env, const telnet::ConnectionHandle& handle);

}  // namespace korvath
