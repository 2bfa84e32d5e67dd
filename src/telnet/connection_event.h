// What a connection's stream processor reports: a finished line of styled
// segments, a GMCP message, a change of who echoes, the server's close and the
// start of markup mode. Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/page_events.h"
#include "json/writer.h"
#include "telnet/styled_segment.h"

namespace korvath::telnet {

struct ConnectionEvent {
  // A line of the connection, numbered from 1.
  struct Line {
    uint64_t line_id = 0;
    std::vector<StyledSegment> segments;
    bool operator==(const Line&) const = default;
  };
  // A GMCP message: `data` is the raw text after the module name, not parsed.
  struct Gmcp {
    std::string module;
    std::string data;
    bool operator==(const Gmcp&) const = default;
  };
  // True while the server echoes typed text (password entry).
  struct EchoMode {
    bool active = false;
    bool operator==(const EchoMode&) const = default;
  };
  struct Disconnected {
    bool operator==(const Disconnected&) const = default;
  };
  struct MxpEnabled {
    bool operator==(const MxpEnabled&) const = default;
  };

  std::variant<Line, Gmcp, EchoMode, Disconnected, MxpEnabled> value;
  bool operator==(const ConnectionEvent&) const = default;
};

// Compact object: "type" ("line", "gmcp", "echo_mode", "disconnected",
// "mxp_enabled") first, then the variant's fields in order.
void write_json(json::Writer& w, const ConnectionEvent& event);
std::string to_json(const ConnectionEvent& event);

// A line in the page's short form, [N,[[T,F,B,FLAGS[,{...}]],...]] (see
// short_json_size), written in one allocation.
std::string short_json(const ConnectionEvent::Line& line);

// The memory an event holds, its own object included: what the bounds on a
// connection's queues count.
size_t memory_size(const ConnectionEvent& event);

// A line handed to the page's sinks, encoded in the form each asks for.
class LineForPage final : public ReceivedLine {
 public:
  explicit LineForPage(const ConnectionEvent& event) : event_(event) {}
  std::string payload_json() const override { return to_json(event_); }
  std::string short_json() const override;

 private:
  const ConnectionEvent& event_;  // holds a Line
};

}  // namespace korvath::telnet
