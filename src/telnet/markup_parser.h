// Markup-mode line parsing: link tags (exits, send links, players, shop items,
// living things, objects), element definitions, "<br>", four entities and SGR.
// Latin-1 in, UTF-8 out. Pure; the MarkupState belongs to one connection's task.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telnet/styled_segment.h"

namespace korvath::telnet {

// Markup state of one connection, carried between chunks and lines. Carries are
// capped at kMaxMarkupCarry, definitions at kMaxElementDefinitions entries and
// kMaxElementDefinitionBytes in all.
struct MarkupState {
  std::string line_carry;   // unterminated tag from the end of the last line
  std::string chunk_carry;  // unfinished tag held back from the end of the last chunk
  std::map<std::string, std::string> element_definitions;  // lower-case name -> definition text
  size_t element_definition_bytes = 0;                      // names and texts held
};

// The link opened by a tag and not yet closed.
struct OpenLink {
  enum class Source { send_attributes, element_definition, exit, talker };
  std::string kind;
  std::string tag_name;  // lower case; the closing tag must carry it
  Source source = Source::send_attributes;
  std::string href;        // send attributes
  std::string hint;        // send attributes
  std::string definition;  // element definition
};

// Holds back an unfinished tag at the end of a chunk (in `chunk_carry`) and
// rewrites "<br>" and escape sequences inside tags; gives the text to split into lines.
std::string buffer_markup_chunk(MarkupState& state, std::string_view chunk);

// The segments of one line; SGR codes update `style`, tags and definitions `state`.
std::vector<StyledSegment> parse_markup_line(std::string_view line, TextStyle& style, MarkupState& state);

// Closes the open link, if any: one segment with its interactable from the
// pending text (emptied) and the style in force.
void build_send_link(std::vector<StyledSegment>& result, std::string& pending, const TextStyle& style,
                     std::optional<OpenLink>& link);

// The menu of a link from its href and hint templates and its plain text.
std::vector<MenuEntry> expand_link_placeholders(std::string_view href, std::string_view hint,
                                                std::string_view text);

// The value of `name`=value in a tag's text (name matched case-insensitively, a
// double-quoted value up to its closing quote); nothing when absent.
std::optional<std::string_view> tag_attribute(std::string_view tag, std::string_view name);

// "&lt;", "&gt;", "&quot;", then "&amp;" replaced, one pass each.
std::string decode_entities(std::string_view text);

// Escape sequences and tags each become one blank, then whitespace runs are
// made single blanks and the ends trimmed.
std::string strip_to_plain_text(std::string_view text);

}  // namespace korvath::telnet
