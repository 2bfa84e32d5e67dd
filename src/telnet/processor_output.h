// The ordered work a stream processor hands to its connection: bytes to write
// (one write each), pauses, connection flags to raise and events to dispatch.
// The connection runs them in order. Plain values; safe from any thread.
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "telnet/connection_event.h"

namespace korvath::telnet {

// One write to the game server, sent whole.
struct SendBytes {
  std::string bytes;
  bool operator==(const SendBytes&) const = default;
};

// Wait before the next output.
struct Pause {
  std::chrono::milliseconds duration{0};
  bool operator==(const Pause&) const = default;
};

// The first GMCP message arrived: the connection's `gmcp_active` becomes true.
struct SetGmcpActive {
  bool operator==(const SetGmcpActive&) const = default;
};

// The server agreed to markup (WILL or DO option 91): `mxp_negotiated` becomes true.
struct SetMxpNegotiated {
  bool operator==(const SetMxpNegotiated&) const = default;
};

// The server offered GMCP for the first time on this connection (DO GMCP is
// answered): the registration follows beside the stream, 50 ms later, so its
// pauses never hold the connection's input.
struct StartGmcpRegistration {
  bool operator==(const StartGmcpRegistration&) const = default;
};

using ProcessorOutput =
    std::variant<SendBytes, Pause, SetGmcpActive, SetMxpNegotiated, StartGmcpRegistration, ConnectionEvent>;

}  // namespace korvath::telnet
