// Per-connection core of the game session, without sockets or clocks: each tick's
// bytes in; bytes to write, pauses, flags and ConnectionEvents out, in order.
// Used by one connection's task only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "telnet/line_splitter.h"
#include "telnet/markup_parser.h"
#include "telnet/processor_output.h"
#include "telnet/styled_segment.h"
#include "telnet/telnet_parser.h"

namespace korvath::telnet {

class StreamProcessor {
 public:
  // A tick that took `bytes` (not empty) from the input buffer.
  std::vector<ProcessorOutput> feed(std::string_view bytes);

  // A tick that found the input buffer empty on an open connection: the prompt check.
  std::vector<ProcessorOutput> tick();

  // The tick that found the input buffer empty after the server closed the
  // connection: the last partial line (when it yields segments), then Disconnected.
  std::vector<ProcessorOutput> finish();

  bool mxp_mode() const { return mxp_mode_; }
  uint64_t line_counter() const { return line_counter_; }
  const MarkupState& markup() const { return markup_; }
  std::string_view pending_line() const { return lines_.pending(); }
  size_t buffered_subnegotiation_bytes() const { return telnet_.buffered_subnegotiation_bytes(); }

 private:
  // Switches to markup mode at the start of the tick after the negotiation.
  std::vector<ProcessorOutput> begin_tick();
  std::vector<StyledSegment> parse_line(std::string_view line);
  void emit_line(std::vector<StyledSegment> segments, std::vector<ProcessorOutput>& out);
  // Parses the pending line; dispatches and clears it when it yields segments.
  void flush_pending(std::vector<ProcessorOutput>& out);

  TelnetParser telnet_;
  LineSplitter lines_;
  TextStyle style_;
  MarkupState markup_;
  bool mxp_negotiated_ = false;
  bool mxp_mode_ = false;
  uint64_t line_counter_ = 0;
  std::string text_;  // the current chunk's text, reused between ticks
};

}  // namespace korvath::telnet
