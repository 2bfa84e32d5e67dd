#include "telnet/connection_event.h"

namespace korvath::telnet {

namespace {

struct EventWriter {
  json::Writer& w;

  void operator()(const ConnectionEvent::Line& line) const {
    w.key("type");
    w.string("line");
    w.key("line_id");
    w.unsigned_integer(line.line_id);
    w.key("segments");
    write_json(w, line.segments);
  }
  void operator()(const ConnectionEvent::Gmcp& gmcp) const {
    w.key("type");
    w.string("gmcp");
    w.key("module");
    w.string(gmcp.module);
    w.key("data");
    w.string(gmcp.data);
  }
  void operator()(const ConnectionEvent::EchoMode& echo) const {
    w.key("type");
    w.string("echo_mode");
    w.key("active");
    w.boolean(echo.active);
  }
  void operator()(const ConnectionEvent::Disconnected&) const {
    w.key("type");
    w.string("disconnected");
  }
  void operator()(const ConnectionEvent::MxpEnabled&) const {
    w.key("type");
    w.string("mxp_enabled");
  }
};

}  // namespace

void write_json(json::Writer& w, const ConnectionEvent& event) {
  w.begin_object();
  std::visit(EventWriter{w}, event.value);
  w.end_object();
}

std::string to_json(const ConnectionEvent& event) {
  json::Writer w(false);
  // A line's text in one allocation: its fixed part is well under 64 bytes.
  if (const auto* line = std::get_if<ConnectionEvent::Line>(&event.value)) w.reserve(64 + json_size(line->segments));
  write_json(w, event);
  return w.take();
}

}  // namespace korvath::telnet
