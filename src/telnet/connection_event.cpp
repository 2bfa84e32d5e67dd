/*
 * Encodes connection events as JSON and measures the memory they hold. The full form goes through
 * write_json, which opens the object and lets EventWriter fill it according to the variant. The
 * short form, for lines only, skips that path and writes its bytes directly into space measured
 * beforehand.
 */
#include "telnet/connection_event.h"

#include <algorithm>
#include <charconv>

#include "base/held_memory.h"

namespace korvath::telnet {

namespace {

// Writes keys and values only, since write_json supplies the braces. std::visit needs an overload
// for each alternative, so a new event kind without one fails to compile.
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

std::string short_json(const ConnectionEvent::Line& line) {
  // A uint64_t has at most 20 digits, so the conversion cannot run out of room.
  char id[24];
  const auto [id_end, ec] = std::to_chars(id, id + sizeof id, line.line_id);
  const size_t id_size = static_cast<size_t>(id_end - id);
  json::Writer w(false);
  // The 3 covers two brackets and a comma: line_id 42 takes 3 + 2 bytes besides its segments.
  w.raw_in_place(3 + id_size + short_json_size(line.segments), [&](char* at) {
    *at++ = '[';
    at = std::copy(id, id_end, at);
    *at++ = ',';
    at = write_short_json(at, line.segments);
    *at++ = ']';
    return at;
  });
  return w.take();
}

size_t memory_size(const ConnectionEvent& event) {
  // Covers the variant's inline part; the branches add what strings and segments hold beyond it.
  size_t size = sizeof(ConnectionEvent);
  if (const auto* line = std::get_if<ConnectionEvent::Line>(&event.value)) {
    size += memory_size(line->segments);
  } else if (const auto* gmcp = std::get_if<ConnectionEvent::Gmcp>(&event.value)) {
    size += heap_bytes(gmcp->module) + heap_bytes(gmcp->data);
  }
  return size;
}

// std::get throws if the event is not a Line.
std::string LineForPage::short_json() const {
  return telnet::short_json(std::get<ConnectionEvent::Line>(event_.value));
}

}  // namespace korvath::telnet
