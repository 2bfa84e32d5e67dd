// Telnet byte parser of one game connection: splits text from IAC commands and
// subnegotiations, answering each where it is met; unfinished commands wait for
// the next feed. Used by one connection's task only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "telnet/processor_output.h"
#include "telnet/telnet_options.h"

namespace korvath::telnet {

class TelnetParser {
 public:
  // Scans `bytes` in order: text characters (Latin-1, IAC IAC as one 0xFF) are
  // appended to `text`; replies, pauses, flags and events to `out`.
  void feed(std::string_view bytes, std::string& text, std::vector<ProcessorOutput>& out);

  // Bytes of the subnegotiation being received (bounded by kMaxSubnegotiation).
  size_t buffered_subnegotiation_bytes() const { return subneg_.size(); }

 private:
  enum class State : uint8_t { data, iac, verb, subneg, subneg_iac };

  void append_subnegotiation(std::string_view bytes);
  void end_subnegotiation(std::vector<ProcessorOutput>& out);

  State state_ = State::data;
  NegotiationState negotiation_;
  uint8_t verb_ = 0;
  std::string subneg_;
  bool subneg_dropped_ = false;
};

}  // namespace korvath::telnet
