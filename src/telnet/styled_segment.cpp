/*
 * Builds styled segments and writes them as JSON, in a form with named keys and a short array
 * form. Each form has a size function and a put function that must agree byte for byte: the size
 * is worked out first, then the text is written through a bare pointer in one pass. Links are
 * written by put_link in both forms. A change to what a put function writes needs the same change
 * in its size function.
 */
#include "telnet/styled_segment.h"

#include <cstring>

#include "base/held_memory.h"

namespace korvath::telnet {

// Leaves `interactable` unset; build_send_link adds it afterwards for links.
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
constexpr std::string_view kInteractable = ",\"interactable\":";
constexpr std::string_view kLinkKind = "{\"kind\":";
constexpr std::string_view kName = ",\"name\":";
constexpr std::string_view kMenu = ",\"menu\":[";
constexpr std::string_view kMenuEnd = "]}";
constexpr std::string_view kLabel = "{\"label\":";
constexpr std::string_view kCommand = ",\"command\":";
constexpr std::string_view kNull = "null";
constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";

// Copies without a bounds check or a terminating zero and returns the position after the text, so
// calls can be nested or chained. The room must have been counted beforehand.
char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_colour(char* out, const std::optional<std::string>& colour) {
  return colour ? json::write_escaped(out, *colour) : put(out, kNull);
}

char* put_flag(char* out, bool flag) { return put(out, flag ? kTrue : kFalse); }

// An unset colour is written as null and takes 4 bytes; a set one takes the size of its escaped
// text.
size_t colour_size(const std::optional<std::string>& colour) {
  return colour ? json::escaped_size(*colour) : kNull.size();
}

size_t flag_size(bool flag) { return flag ? kTrue.size() : kFalse.size(); }

// Declared ahead because json_size below needs it.
size_t link_size(const Interactable& link);

// The size of the segment's JSON as put_segment writes it.
size_t json_size(const StyledSegment& segment) {
  // The terms stand in the order put_segment writes them; the last 1 is the closing brace.
  size_t size = kText.size() + json::escaped_size(segment.text) + kFg.size() + colour_size(segment.fg) +
                kBg.size() + colour_size(segment.bg) + kBold.size() + flag_size(segment.bold) +
                kItalic.size() + flag_size(segment.italic) + kUnderline.size() + flag_size(segment.underline) + 1;
  // A segment without a link has no "interactable" key at all, rather than a null one.
  if (segment.interactable) size += kInteractable.size() + link_size(*segment.interactable);
  return size;
}

size_t link_size(const Interactable& link) {
  // The fixed parts come to 27 bytes (8 + 8 + 9 + 2) for a link with an empty menu; kind and name
  // are added to that.
  size_t size = kLinkKind.size() + json::escaped_size(link.kind) + kName.size() + json::escaped_size(link.name) +
                kMenu.size() + kMenuEnd.size();
  for (size_t i = 0; i < link.menu.size(); ++i) {
    // Each entry adds 21 fixed bytes (9 for kLabel, 11 for kCommand, 1 for the brace), plus a
    // comma from the second entry on.
    size += (i > 0 ? 1 : 0) + kLabel.size() + json::escaped_size(link.menu[i].label) + kCommand.size() +
            json::escaped_size(link.menu[i].command) + 1;
  }
  return size;
}

// {"kind":K,"name":N,"menu":[{"label":L,"command":C},...]}
char* put_link(char* out, const Interactable& link) {
  out = json::write_escaped(put(out, kLinkKind), link.kind);
  out = json::write_escaped(put(out, kName), link.name);
  out = put(out, kMenu);
  for (size_t i = 0; i < link.menu.size(); ++i) {
    if (i > 0) *out++ = ',';
    out = json::write_escaped(put(out, kLabel), link.menu[i].label);
    out = json::write_escaped(put(out, kCommand), link.menu[i].command);
    *out++ = '}';
  }
  return put(out, kMenuEnd);
}

char* put_segment(char* out, const StyledSegment& segment) {
  out = json::write_escaped(put(out, kText), segment.text);
  out = put_colour(put(out, kFg), segment.fg);
  out = put_colour(put(out, kBg), segment.bg);
  out = put_flag(put(out, kBold), segment.bold);
  out = put_flag(put(out, kItalic), segment.italic);
  out = put_flag(put(out, kUnderline), segment.underline);
  if (segment.interactable) out = put_link(put(out, kInteractable), *segment.interactable);
  *out++ = '}';
  return out;
}

// [T,F,B,FLAGS] or [T,F,B,FLAGS,{link}]; FLAGS is one digit.
size_t short_size(const StyledSegment& segment) {
  // Counts the opening bracket, the commas before both colours, then 2 for the comma and the flags
  // digit and 1 for the closing bracket.
  size_t size = 1 + json::escaped_size(segment.text) + 1 + colour_size(segment.fg) + 1 + colour_size(segment.bg) +
                2 + 1;
  if (segment.interactable) size += 1 + link_size(*segment.interactable);
  return size;
}

// The flags digit adds 1 for bold, 2 for italic and 4 for underline, so bold and underlined text
// gives 5. The sum is at most 7 and stays one digit; a fourth flag worth 8 could pass 9 and break
// both the digit and short_size.
char* put_short_segment(char* out, const StyledSegment& segment) {
  *out++ = '[';
  out = json::write_escaped(out, segment.text);
  *out++ = ',';
  out = put_colour(out, segment.fg);
  *out++ = ',';
  out = put_colour(out, segment.bg);
  *out++ = ',';
  *out++ = static_cast<char>('0' + (segment.bold ? 1 : 0) + (segment.italic ? 2 : 0) + (segment.underline ? 4 : 0));
  if (segment.interactable) {
    *out++ = ',';
    out = put_link(out, *segment.interactable);
  }
  *out++ = ']';
  return out;
}

}  // namespace

// The callback writes exactly the number of bytes announced in the first argument and returns the
// end of what it wrote.
void write_json(json::Writer& w, const StyledSegment& segment) {
  w.raw_in_place(json_size(segment), [&](char* out) { return put_segment(out, segment); });
}

size_t json_size(const std::vector<StyledSegment>& segments) {
  // Two brackets and a comma between neighbours: three segments need 2 + 2 = 4 bytes besides their
  // own. The empty case is split off because size() - 1 is unsigned and would wrap around at zero.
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

size_t short_json_size(const std::vector<StyledSegment>& segments) {
  size_t size = 2 + (segments.empty() ? 0 : segments.size() - 1);
  for (const StyledSegment& s : segments) size += short_size(s);
  return size;
}

// The caller must provide at least short_json_size(segments) bytes at `out`, computed from the
// same unchanged segments. Nothing is checked here and no terminating zero is added; the result
// points just past the closing bracket.
char* write_short_json(char* out, const std::vector<StyledSegment>& segments) {
  *out++ = '[';
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) *out++ = ',';
    out = put_short_segment(out, segments[i]);
  }
  *out++ = ']';
  return out;
}

size_t memory_size(const std::vector<StyledSegment>& segments) {
  // Counts capacity rather than size, since unused slots hold memory too. The vector object itself
  // is not included.
  size_t size = segments.capacity() * sizeof(StyledSegment);
  for (const StyledSegment& s : segments) {
    size += heap_bytes(s.text) + heap_bytes(s.fg) + heap_bytes(s.bg);
    if (const std::optional<Interactable>& link = s.interactable) {
      // The Interactable lies inside its segment and is already counted in sizeof(StyledSegment),
      // so just the memory its strings and menu hold elsewhere is added.
      size += heap_bytes(link->kind) + heap_bytes(link->name) + link->menu.capacity() * sizeof(MenuEntry);
      for (const MenuEntry& entry : link->menu) size += heap_bytes(entry.label) + heap_bytes(entry.command);
    }
  }
  return size;
}

std::string to_json(const StyledSegment& segment) {
  json::Writer w(false);
  write_json(w, segment);
  return w.take();
}

}  // namespace korvath::telnet
