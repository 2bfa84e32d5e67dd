// The telnet option table of a game connection: which options are accepted and
// the exact answer bytes, the replies to subnegotiations (terminal type, GMCP
// messages), GMCP framing and the GMCP registration. Each connection keeps its own
// NegotiationState; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telnet/processor_output.h"

namespace korvath::telnet {

// Telnet command bytes.
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;

// Options.
inline constexpr uint8_t kOptEcho = 1;
inline constexpr uint8_t kOptSga = 3;
inline constexpr uint8_t kOptTtype = 24;
inline constexpr uint8_t kOptNaws = 31;
inline constexpr uint8_t kOptMxp = 91;
inline constexpr uint8_t kOptGmcp = 201;

// Terminal-type subcommands.
inline constexpr uint8_t kTtypeIs = 0;
inline constexpr uint8_t kTtypeSend = 1;

inline constexpr std::chrono::milliseconds kGmcpRegistrationPause{50};

// What option negotiation remembers on one connection.
struct NegotiationState {
  // The first WILL GMCP started the registration; a repeat is answered, never
  // registers again.
  bool gmcp_registration_started = false;
};

// Answers one WILL, WONT, DO or DONT, appending the reply and its follow-up
// (flags, the start of the GMCP registration after the first WILL GMCP) to `out`.
// Gives the new echo state (true: the server echoes) or nothing when it is
// unchanged.
std::optional<bool> negotiate_option(uint8_t verb, uint8_t option, NegotiationState& state,
                                     std::vector<ProcessorOutput>& out);

// Handles the bytes of one subnegotiation (option byte first, IAC SE removed):
// replies to TTYPE SEND, turns a GMCP message into a Gmcp event.
void handle_subnegotiation(std::string_view bytes, std::vector<ProcessorOutput>& out);

// IAC SB GMCP, the payload as it is, IAC SE.
std::string gmcp_frame(std::string_view payload);

// The two registration payloads: "Core.Hello {...}" and "Core.Supports.Set [...]".
std::string gmcp_hello_payload();
std::string gmcp_supports_payload();

// The registration as outputs: the "Core.Hello" frame, a 50 ms pause, the
// "Core.Supports.Set" frame.
void append_gmcp_registration(std::vector<ProcessorOutput>& out);

}  // namespace korvath::telnet
