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

// The fixed parts of a segment's JSON, written and counted alike.
constexpr std::string_view kText = "{\"text\":";
constexpr std::string_view kFg = ",\"fg\":";
constexpr std::string_view kBg = ",\"bg\":";
constexpr std::string_view kBold = ",\"bold\":";
constexpr std::string_view kItalic = ",\"italic\":";
constexpr std::string_view kUnderline = ",\"underline\":";
constexpr std::string_view kInteractable = ",\"interactable\":{\"kind\":";
constexpr std::string_view kName = ",\"name\":";
constexpr std::string_view kMenu = ",\"menu\":[";
constexpr std::string_view kMenuEnd = "]}";
constexpr std::string_view kLabel = "{\"label\":";
constexpr std::string_view kCommand = ",\"command\":";
constexpr std::string_view kNull = "null";
constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_colour(char* out, const std::optional<std::string>& colour) {
  return colour ? json::write_escaped(out, *colour) : put(out, kNull);
}

char* put_flag(char* out, bool flag) { return put(out, flag ? kTrue : kFalse); }

size_t colour_size(const std::optional<std::string>& colour) {
  return colour ? json::escaped_size(*colour) : kNull.size();
}

size_t flag_size(bool flag) { return flag ? kTrue.size() : kFalse.size(); }

// The size of the segment's JSON as put_segment writes it.
size_t json_size(const StyledSegment& segment) {
  size_t size = kText.size() + json::escaped_size(segment.text) + kFg.size() + colour_size(segment.fg) +
                kBg.size() + colour_size(segment.bg) + kBold.size() + flag_size(segment.bold) +
                kItalic.size() + flag_size(segment.italic) + kUnderline.size() + flag_size(segment.underline) + 1;
  if (const std::optional<Interactable>& link = segment.interactable) {
    size += kInteractable.size() + json::escaped_size(link->kind) + kName.size() + json::escaped_size(link->name) +
            kMenu.size() + kMenuEnd.size();
    for (size_t i = 0; i < link->menu.size(); ++i) {
      size += (i > 0 ? 1 : 0) + kLabel.size() + json::escaped_size(link->menu[i].label) + kCommand.size() +
              json::escaped_size(link->menu[i].command) + 1;
    }
  }
  return size;
}

char* put_segment(char* out, const StyledSegment& segment) {
  out = json::write_escaped(put(out, kText), segment.text);
  out = put_colour(put(out, kFg), segment.fg);
  out = put_colour(put(out, kBg), segment.bg);
  out = put_flag(put(out, kBold), segment.bold);
  out = put_flag(put(out, kItalic), segment.italic);
  out = put_flag(put(out, kUnderline), segment.underline);
  if (const std::optional<Interactable>& link = segment.interactable) {
    out = json::write_escaped(put(out, kInteractable), link->kind);
    out = json::write_escaped(put(out, kName), link->name);
    out = put(out, kMenu);
    for (size_t i = 0; i < link->menu.size(); ++i) {
      if (i > 0) *out++ = ',';
      out = json::write_escaped(put(out, kLabel), link->menu[i].label);
      out = json::write_escaped(put(out, kCommand), link->menu[i].command);
      *out++ = '}';
    }
    out = put(out, kMenuEnd);
  }
  *out++ = '}';
  return out;
}

}  // namespace

void write_json(json::Writer& w, const StyledSegment& segment) {
  w.raw_in_place(json_size(segment), [&](char* out) { return put_segment(out, segment); });
}

size_t json_size(const std::vector<StyledSegment>& segments) {
  size_t size = 2 + (segments.empty() ? 0 : segments.size() - 1);
  for (const StyledSegment& s : segments) size += json_size(s);
  return size;
}

void write_json(json::Writer& w, const std::vector<StyledSegment>& segments) {
  w.raw_in_place(json_size(segments), [&](char* out) {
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
