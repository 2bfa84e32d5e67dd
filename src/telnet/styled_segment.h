// Records of one parsed output line: styled runs of text, their clickable part
// and its menu, and the display attributes in force while parsing. Plain values
// with compact JSON writers for the "mud-output" payload. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"

namespace korvath::telnet {

// One command of a link's menu.
struct MenuEntry {
  std::string label;
  std::string command;
  bool operator==(const MenuEntry&) const = default;
};

// The clickable part of a segment. `kind` is one of "exit", "send", "player",
// "shopitem", "shopcat", "living", "invobject", "object".
struct Interactable {
  std::string kind;
  std::string name;
  std::vector<MenuEntry> menu;
  bool operator==(const Interactable&) const = default;
};

// Display attributes in force; one per connection, changed only by SGR codes.
// Colours are "#rrggbb" texts; absent means the page's default.
struct TextStyle {
  std::optional<std::string> fg;
  std::optional<std::string> bg;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const TextStyle&) const = default;
};

// One run of a line. `text` is UTF-8.
struct StyledSegment {
  std::string text;
  std::optional<std::string> fg;
  std::optional<std::string> bg;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<Interactable> interactable;
  bool operator==(const StyledSegment&) const = default;
};

// A segment of `text` with a copy of `style`, without an interactable.
StyledSegment make_segment(std::string text, const TextStyle& style);

// A line's plain text: the segments' texts joined with nothing between them.
std::string plain_text(const std::vector<StyledSegment>& segments);

// Objects with keys in field order; absent colours as null; the "interactable"
// key left out when a segment has none. Written straight into the writer's text,
// as a flood of lines spends much of its time here.
void write_json(json::Writer& w, const StyledSegment& segment);
void write_json(json::Writer& w, const std::vector<StyledSegment>& segments);
// The size of the JSON text write_json writes for the segments.
size_t json_size(const std::vector<StyledSegment>& segments);
std::string to_json(const StyledSegment& segment);

// The page's short form of the segments, [[T,F,B,FLAGS[,{...}]],...], FLAGS being
// bold 1 + italic 2 + underline 4 and the clickable part written as above: its
// size, and the writer, which needs that much room at `out` and answers the end.
size_t short_json_size(const std::vector<StyledSegment>& segments);
char* write_short_json(char* out, const std::vector<StyledSegment>& segments);

// The memory the segments hold besides the vector object itself.
size_t memory_size(const std::vector<StyledSegment>& segments);

}  // namespace korvath::telnet
