#include "telnet/styled_segment.h"

namespace korvath::telnet {

StyledSegment make_segment(std::string text, const TextStyle& style) {
  StyledSegment segment;
  segment.text = std::move(text);
  segment.fg = style.fg;
  segment.bg = style.bg;
  segment.bold = style.bold;
  segment.italic = style.italic;
  segment.underline = style.underline;
  return segment;
}

std::string plain_text(const std::vector<StyledSegment>& segments) {
  std::string out;
  for (const StyledSegment& s : segments) out.append(s.text);
  return out;
}

namespace {

void write_colour(json::Writer& w, const std::optional<std::string>& colour) {
  if (colour) {
    w.string(*colour);
  } else {
    w.null();
  }
}

}  // namespace

void write_json(json::Writer& w, const MenuEntry& entry) {
  w.begin_object();
  w.key("label");
  w.string(entry.label);
  w.key("command");
  w.string(entry.command);
  w.end_object();
}

void write_json(json::Writer& w, const Interactable& interactable) {
  w.begin_object();
  w.key("kind");
  w.string(interactable.kind);
  w.key("name");
  w.string(interactable.name);
  w.key("menu");
  w.begin_array();
  for (const MenuEntry& entry : interactable.menu) write_json(w, entry);
  w.end_array();
  w.end_object();
}

void write_json(json::Writer& w, const StyledSegment& segment) {
  w.begin_object();
  w.key("text");
  w.string(segment.text);
  w.key("fg");
  write_colour(w, segment.fg);
  w.key("bg");
  write_colour(w, segment.bg);
  w.key("bold");
  w.boolean(segment.bold);
  w.key("italic");
  w.boolean(segment.italic);
  w.key("underline");
  w.boolean(segment.underline);
  if (segment.interactable) {
    w.key("interactable");
    write_json(w, *segment.interactable);
  }
  w.end_object();
}

void write_json(json::Writer& w, const std::vector<StyledSegment>& segments) {
  w.begin_array();
  for (const StyledSegment& s : segments) write_json(w, s);
  w.end_array();
}

std::string to_json(const StyledSegment& segment) {
  json::Writer w(false);
  write_json(w, segment);
  return w.take();
}

}  // namespace korvath::telnet
