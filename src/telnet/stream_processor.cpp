/*
 * Runs one connection's bytes through the telnet parser, the line splitter and then the markup or
 * ANSI line parser, and returns the resulting work in order. Each entry point calls begin_tick
 * first, so the parsing mode is fixed for the whole tick. Style, markup state and line counter
 * carry over between ticks.
 */
#include "telnet/stream_processor.h"

#include "telnet/ansi_parser.h"

namespace korvath::telnet {

namespace {

// A chunk-text buffer larger than this is released after its tick.
constexpr size_t kKeptChunkCapacity = size_t{1} << 20;

}  // namespace

std::vector<ProcessorOutput> StreamProcessor::begin_tick() {
  std::vector<ProcessorOutput> out;
  if (!mxp_mode_ && mxp_negotiated_) {
    mxp_mode_ = true;
    out.emplace_back(ConnectionEvent{ConnectionEvent::MxpEnabled{}});
  }
  return out;
}

std::vector<ProcessorOutput> StreamProcessor::feed(std::string_view bytes) {
  std::vector<ProcessorOutput> out = begin_tick();
  lines_.bytes_arrived();

  text_.clear();
  const size_t first = out.size();
  telnet_.feed(bytes, text_, out);
  // Telnet output is already in `out` ahead of this chunk's lines. The flag takes effect in the
  // next begin_tick, so these lines are still parsed in the old mode.
  for (size_t i = first; i < out.size(); ++i) {
    if (std::holds_alternative<SetMxpNegotiated>(out[i])) mxp_negotiated_ = true;
  }

  auto on_line = [&](std::string_view line) {
    std::vector<StyledSegment> segments = parse_line(line);
    // A line with bytes but no segments, such as one unknown tag, is still emitted and numbered.
    if (!segments.empty() || !line.empty()) emit_line(std::move(segments), out);
  };
  if (mxp_mode_) {
    // The returned string is a temporary that lives until push returns, so on_line must not keep
    // its view.
    lines_.push(buffer_markup_chunk(markup_, text_), on_line);
  } else {
    lines_.push(text_, on_line);
  }
  if (text_.capacity() > kKeptChunkCapacity) {
    text_.clear();
    text_.shrink_to_fit();
  }
  return out;
}

std::vector<ProcessorOutput> StreamProcessor::tick() {
  std::vector<ProcessorOutput> out = begin_tick();
  if (lines_.quiet_tick()) flush_pending(out);
  return out;
}

std::vector<ProcessorOutput> StreamProcessor::finish() {
  std::vector<ProcessorOutput> out = begin_tick();
  if (!lines_.pending().empty()) {
    flush_pending(out);
    // Also drops text that gave no segments, which flush_pending leaves pending.
    lines_.clear_pending();
  }
  out.emplace_back(ConnectionEvent{ConnectionEvent::Disconnected{}});
  return out;
}

std::vector<StyledSegment> StreamProcessor::parse_line(std::string_view line) {
  if (mxp_mode_) return parse_markup_line(line, style_, markup_);
  return parse_ansi_line(line, style_);
}

void StreamProcessor::emit_line(std::vector<StyledSegment> segments, std::vector<ProcessorOutput>& out) {
  ++line_counter_;
  out.emplace_back(ConnectionEvent{ConnectionEvent::Line{line_counter_, std::move(segments)}});
}

void StreamProcessor::flush_pending(std::vector<ProcessorOutput>& out) {
  std::vector<StyledSegment> segments = parse_line(lines_.pending());
  if (segments.empty()) return;
  emit_line(std::move(segments), out);
  lines_.clear_pending();
}

}  // namespace korvath::telnet
