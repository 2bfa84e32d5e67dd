// Limits on what a game server can make one connection hold in memory, set far
// above anything a real game sends, and the diagnostic written when a limit cuts
// or drops data. The connection always goes on. Safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvath::telnet {

inline constexpr size_t kMaxPendingLine = size_t{1} << 20;       // characters of one line
inline constexpr size_t kMaxSubnegotiation = size_t{8} << 20;    // bytes between IAC SB and IAC SE
inline constexpr size_t kMaxMarkupCarry = size_t{64} << 10;      // an unfinished markup tag
inline constexpr size_t kMaxElementDefinitions = 1024;           // stored element names
inline constexpr size_t kMaxElementDefinitionBytes = size_t{1} << 20;  // names and texts together

// Writes "[telnet] " and the message, with a line end, to standard error in one write.
void report_limit(std::string_view message);

}  // namespace korvath::telnet
