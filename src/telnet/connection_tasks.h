// The background tasks of one open connection besides its socket reader: the
// stream processor, ticking every 16 ms on the connection's clock, and the GMCP
// fallback 5 s after connecting; plus the GMCP registration they and the
// resend command share. All run on the asynchronous runtime and never take the
// AppState lock.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "telnet/connection.h"
#include "telnet/connection_event.h"

namespace korvath::telnet {

inline constexpr std::chrono::milliseconds kProcessorTick{16};
inline constexpr std::chrono::seconds kGmcpFallbackDelay{5};

// A tick's events are handed over in runs of at most this many, holding at most
// this much memory (a run of one event may hold more: a line of the longest kind).
inline constexpr size_t kMaxDispatchEvents = 1024;
inline constexpr size_t kMaxDispatchBytes = size_t{1} << 20;

// Where the connection's events go, in the order the processor met them.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  // Completes once `count` (at most kMaxDispatchEvents) more events holding `bytes`
  // of memory (memory_size) can be taken. Meanwhile the processor takes no input,
  // so the reader stops at kMaxInputBuffer and TCP slows the server.
  virtual boost::asio::awaitable<void> wait_for_capacity(size_t count, size_t bytes) = 0;
  // Takes events in order, holding `bytes` of memory. Called on the processor's
  // task; returns without waiting.
  virtual void dispatch(std::vector<ConnectionEvent> events, size_t bytes) = 0;
};

// Sleeps a tick, then processes whatever the reader collected: negotiation
// answers and GMCP frames are written, flags raised, lines and other events
// handed to `target` once it has room for them. The registration answering the
// server's first GMCP offer runs as a task of its own, so its pauses never hold
// the input. While received bytes keep waiting, the next tick follows at once
// instead of after a sleep. Ends after dispatching Disconnected once the server
// closed the connection and every byte was processed, or at the first tick after
// a local close, dispatching nothing from then on.
boost::asio::awaitable<void> stream_processor_task(ConnectionHandle handle, std::shared_ptr<EventTarget> target);

// The "Core.Hello" frame, 50 ms, the "Core.Supports.Set" frame.
boost::asio::awaitable<void> send_gmcp_registration(ConnectionHandle handle);

// Registers for GMCP 5 s after connecting unless a GMCP message has arrived by then.
boost::asio::awaitable<void> gmcp_fallback_task(ConnectionHandle handle);

}  // namespace korvath::telnet
