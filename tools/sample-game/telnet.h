// Telnet codec of the sample game: decodes a client's byte stream into command lines,
// option negotiations and subnegotiations, and encodes the server's replies.
// Plain value types; each session owns its own decoder (no sharing between threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvath::sample_game {

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kMxp = 91;
inline constexpr std::uint8_t kGmcp = 201;
}  // namespace telnet

// Longest command line kept; the rest of a longer line is dropped.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Longest subnegotiation kept; the rest of a longer one is dropped.
inline constexpr std::size_t kMaxSubnegotiationBytes = 64 * 1024;

struct TelnetEvent {
  enum class Kind { Line, Negotiation, Subnegotiation };
  Kind kind = Kind::Line;
  std::string text;          // Line: the line without its end; Subnegotiation: the data after the option
  std::uint8_t verb = 0;     // Negotiation: WILL, WONT, DO or DONT
  std::uint8_t option = 0;   // Negotiation and Subnegotiation
};

// Splits a client's bytes into events. Lines end at CR LF, LF, CR NUL or a lone CR;
// IAC IAC is a data byte 255; other two-byte commands (GA, NOP, ...) are dropped.
// State survives between calls, so any sequence may be split across reads.
class TelnetDecoder {
 public:
  std::vector<TelnetEvent> feed(std::string_view bytes);

 private:
  enum class State { Data, Iac, Verb, Sub, SubIac };
  void data_byte(std::uint8_t byte, std::vector<TelnetEvent>& out);
  void end_line(std::vector<TelnetEvent>& out);
  void sub_byte(std::uint8_t byte);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  bool after_cr_ = false;
  std::string line_;
  std::string sub_;
};

// IAC, verb, option.
std::string negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB option, the data with IAC doubled, IAC SE.
std::string subnegotiation(std::uint8_t option, std::string_view data);
// A GMCP frame: the module name, and when data is not empty one blank and the data.
std::string gmcp_frame(std::string_view module, std::string_view data);
// Text for the wire: every byte 255 doubled.
std::string escape_iac(std::string_view text);

}  // namespace korvath::sample_game
