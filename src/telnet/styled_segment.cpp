#include "telnet/styled_segment.h"

#include <cstring>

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

template <size_t N>
char* put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

char* put_colour(char* out, const std::optional<std::string>& colour) {
  return colour ? json::write_escaped(out, *colour) : put(out, "null");
}

char* put_flag(char* out, bool flag) { return flag ? put(out, "true") : put(out, "false"); }

size_t max_colour_size(const std::optional<std::string>& colour) {
  return colour ? json::max_escaped_size(*colour) : 4;
}

// The most bytes put_segment writes for the segment.
size_t max_json_size(const StyledSegment& segment) {
  constexpr size_t kSegmentFixed = 96;       // keys, punctuation, flags
  constexpr size_t kInteractableFixed = 48;  // its keys and punctuation
  constexpr size_t kMenuEntryFixed = 24;
  size_t size = kSegmentFixed + json::max_escaped_size(segment.text) + max_colour_size(segment.fg) +
                max_colour_size(segment.bg);
  if (const std::optional<Interactable>& link = segment.interactable) {
    size += kInteractableFixed + json::max_escaped_size(link->kind) + json::max_escaped_size(link->name);
    for (const MenuEntry& entry : link->menu) {
      size += kMenuEntryFixed + json::max_escaped_size(entry.label) + json::max_escaped_size(entry.command);
    }
  }
  return size;
}

char* put_segment(char* out, const StyledSegment& segment) {
  out = json::write_escaped(put(out, "{\"text\":"), segment.text);
  out = put_colour(put(out, ",\"fg\":"), segment.fg);
  out = put_colour(put(out, ",\"bg\":"), segment.bg);
  out = put_flag(put(out, ",\"bold\":"), segment.bold);
  out = put_flag(put(out, ",\"italic\":"), segment.italic);
  out = put_flag(put(out, ",\"underline\":"), segment.underline);
  if (const std::optional<Interactable>& link = segment.interactable) {
    out = json::write_escaped(put(out, ",\"interactable\":{\"kind\":"), link->kind);
    out = json::write_escaped(put(out, ",\"name\":"), link->name);
    out = put(out, ",\"menu\":[");
    for (size_t i = 0; i < link->menu.size(); ++i) {
      if (i > 0) *out++ = ',';
      out = json::write_escaped(put(out, "{\"label\":"), link->menu[i].label);
      out = json::write_escaped(put(out, ",\"command\":"), link->menu[i].command);
      *out++ = '}';
    }
    out = put(out, "]}");
  }
  *out++ = '}';
  return out;
}

}  // namespace

void write_json(json::Writer& w, const StyledSegment& segment) {
  w.raw_in_place(max_json_size(segment), [&](char* out) { return put_segment(out, segment); });
}

void write_json(json::Writer& w, const std::vector<StyledSegment>& segments) {
  size_t size = 2 + segments.size();
  for (const StyledSegment& s : segments) size += max_json_size(s);
  w.raw_in_place(size, [&](char* out) {
    *out++ = '[';
    for (size_t i = 0; i < segments.size(); ++i) {
      if (i > 0) *out++ = ',';
      out = put_segment(out, segments[i]);
    }
    *out++ = ']';
    return out;
  });
}

std::string to_json(const StyledSegment& segment) {
  json::Writer w(false);
  write_json(w, segment);
  return w.take();
}

}  // namespace korvath::telnet
