// The background tasks of one open connection besides its socket reader: the
// stream processor, ticking every 16 ms on the connection's clock, and the GMCP
// fallback 5 s after connecting; plus the GMCP registration they and the
// resend command share. All run on the asynchronous runtime and never take the
// AppState lock.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <vector>

#include "telnet/connection.h"
#include "telnet/connection_event.h"

namespace korvath::telnet {

inline constexpr std::chrono::milliseconds kProcessorTick{16};
inline constexpr std::chrono::seconds kGmcpFallbackDelay{5};

// Receives the connection's events in the order the processor met them, a tick's
// worth at a time. Called on the processor's task; must return without waiting.
using EventDispatch = std::function<void(std::vector<ConnectionEvent>)>;
// Asked before each tick; while it answers true the processor takes no input, the
// reader stops at kMaxInputBuffer and TCP slows the server.
using InputHold = std::function<bool()>;

// Sleeps a tick, then processes whatever the reader collected: negotiation
// answers and GMCP frames are written, flags raised, lines and other events
// dispatched. The registration answering the server's first GMCP offer runs as a
// task of its own, so its pauses never hold the input. While received bytes keep waiting, the next tick follows at once
// instead of after a sleep. Ends after dispatching Disconnected once the server
// closed the connection and every byte was processed, or at the first tick after
// a local close, dispatching nothing from then on. `hold` may be empty.
boost::asio::awaitable<void> stream_processor_task(ConnectionHandle handle, EventDispatch dispatch,
                                                   InputHold hold = {});

// The "Core.Hello" frame, 50 ms, the "Core.Supports.Set" frame.
boost::asio::awaitable<void> send_gmcp_registration(ConnectionHandle handle);

// Registers for GMCP 5 s after connecting unless a GMCP message has arrived by then.
boost::asio::awaitable<void> gmcp_fallback_task(ConnectionHandle handle);

}  // namespace korvath::telnet
