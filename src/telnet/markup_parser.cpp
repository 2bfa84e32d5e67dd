/*
 * Turns server text with markup tags into styled segments in two stages. buffer_markup_chunk works
 * on a whole chunk before it is split into lines: it holds back a tag that has not ended and turns
 * breaks into line feeds. parse_markup_line then runs a fresh LineParser over each line, which
 * gathers text in a pending buffer and cuts a segment at escape sequences outside links and where
 * links open or close. Element definitions and both carries outlive the calls in MarkupState, so
 * chunks and lines must come in the order received. An open link lasts for one line at most.
 */
#include "telnet/markup_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "telnet/ansi_parser.h"
#include "telnet/caps.h"
#include "telnet/latin1.h"

namespace korvath::telnet {

namespace {

constexpr size_t npos = std::string_view::npos;

struct LinkTag {
  std::string_view tag;
  std::string_view kind;
  OpenLink::Source source;
};

// Tags are compared with a lower-cased word, so they must be lower case here. The array size must
// equal the number of rows: a spare row would have an empty tag, which the empty word of "<>"
// matches.
constexpr std::array<LinkTag, 8> kLinkTags = {{
    {"send", "send", OpenLink::Source::send_attributes},
    {"exit", "exit", OpenLink::Source::exit},
    {"talker", "player", OpenLink::Source::talker},
    {"shopit", "shopitem", OpenLink::Source::element_definition},
    {"shopcat", "shopcat", OpenLink::Source::element_definition},
    {"livingpopup", "living", OpenLink::Source::element_definition},
    {"invobjectpopup", "invobject", OpenLink::Source::element_definition},
    {"floorobjectpopup", "object", OpenLink::Source::element_definition},
}};

bool is_quote(char c) { return c == '\'' || c == '"'; }

// The offset of the first quote, "<" or ">" at or after `from`, or the size.
// Text runs long between them, so it is searched 8 bytes at a time.
size_t find_tag_char(std::string_view text, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  // Nonzero exactly when one of the 8 bytes equals c: the XOR makes an equal byte zero, and the
  // subtraction then sets that byte's high bit. Only zero or nonzero counts, so byte order does
  // not matter.
  auto holds = [](uint64_t bytes, char c) {
    const uint64_t diff = bytes ^ (kOnes * static_cast<unsigned char>(c));
    return (diff - kOnes) & ~diff & kHighs;
  };
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, text.data() + i, sizeof bytes);
    if (holds(bytes, '<') | holds(bytes, '>') | holds(bytes, '"') | holds(bytes, '\'')) break;
  }
  // Finds the exact offset inside the 8 bytes that stopped the loop above, and also covers the
  // last 0 to 7 bytes of the text.
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || c == '>' || is_quote(c)) return i;
  }
  return text.size();
}

// "<br>" at `pos`, b and r in either case.
bool is_br(std::string_view text, size_t pos) {
  return pos + 3 < text.size() && text[pos] == '<' && (text[pos + 1] == 'b' || text[pos + 1] == 'B') &&
         (text[pos + 2] == 'r' || text[pos + 2] == 'R') && text[pos + 3] == '>';
}

// The first ">" at or after `from` outside quotes.
size_t find_tag_end(std::string_view text, size_t from) {
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return npos;
}

// The index after an ESC "[" sequence starting at `pos`: past its first ASCII
// letter, or the end of the text.
size_t skip_control_sequence(std::string_view text, size_t pos) {
  size_t i = pos + 2;
  while (i < text.size() && !is_ascii_letter(text[i])) ++i;
  return i < text.size() ? i + 1 : text.size();
}

size_t find_next_special(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == kEsc || text[i] == '<') return i;
  }
  return text.size();
}

// Gives at least one piece, and empty pieces keep their place: "a||b" gives "a", "" and "b".
// expand_link_placeholders pairs hrefs and hints by index and relies on this.
std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find('|', start);
    pieces.push_back(strip_to_plain_text(text.substr(start, bar == npos ? npos : bar - start)));
    if (bar == npos) break;
    start = bar + 1;
  }
  return pieces;
}

std::string fill_placeholders(std::string_view text, std::string_view link_text) {
  return replace_all(replace_all(text, "&ob;", link_text), "&text;", link_text);
}

void store_definition(MarkupState& state, std::string name, std::string_view definition) {
  const auto existing = state.element_definitions.find(name);
  // A redefinition replaces the old entry, so the old name and text are taken off before the new
  // ones are counted. With 100 bytes held, replacing a 30-byte entry by a 50-byte one gives 120.
  size_t held = state.element_definition_bytes;
  if (existing != state.element_definitions.end()) held -= existing->first.size() + existing->second.size();
  const size_t after = held + name.size() + definition.size();
  const bool new_name = existing == state.element_definitions.end();
  // The entry limit applies to new names only, so a full table still accepts redefinitions. When a
  // redefinition is dropped, the old text stays in force.
  if (after > kMaxElementDefinitionBytes ||
      (new_name && state.element_definitions.size() >= kMaxElementDefinitions)) {
    report_limit("element definition dropped: more than " + std::to_string(kMaxElementDefinitions) +
                 " definitions or " + std::to_string(kMaxElementDefinitionBytes) + " bytes");
    return;
  }
  state.element_definition_bytes = after;
  if (new_name) {
    state.element_definitions.emplace(std::move(name), std::string(definition));
  } else {
    existing->second.assign(definition);
  }
}

// An element definition tag (its text trimmed, in the case received).
void define_element(std::string_view t, MarkupState& state) {
  // Skips the tag's first word, whatever follows its "!el", to reach the element's name.
  size_t i = 0;
  while (i < t.size() && !is_space(t[i])) ++i;
  if (i < t.size()) ++i;
  while (i < t.size() && is_space(t[i])) ++i;
  const size_t name_start = i;
  while (i < t.size() && !is_space(t[i])) ++i;
  if (i == name_start) return;
  const std::string_view name = t.substr(name_start, i - name_start);
  // The definition is the text between the first two single quotes after the name. Without both
  // quotes, or with nothing between them, the tag is ignored and an earlier definition is kept.
  const size_t open = t.find('\'', i);
  if (open == npos) return;
  const size_t close = t.find('\'', open + 1);
  if (close == npos || close == open + 1) return;
  store_definition(state, to_lower(name), t.substr(open + 1, close - open - 1));
}

// Parses one line. pending_ holds raw text not yet in a segment, with its entities still encoded;
// while link_ is set, it holds just that link's text. The style and state references must outlive
// the parser, and run moves the result out, so one object serves one line.
class LineParser {
 public:
  LineParser(TextStyle& style, MarkupState& state) : style_(style), state_(state) {}

  std::vector<StyledSegment> run(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      const size_t special = find_next_special(text, i);
      pending_.append(text.substr(i, special - i));
      i = special;
      if (i == text.size()) break;
      if (text[i] == '<') {
        const size_t end = find_tag_end(text, i + 1);
        if (end == npos) {
          // The tag goes on in the next line, as when a line feed stands inside it. Text before it
          // is still flushed below.
          carry(text.substr(i));
          break;
        }
        tag(text.substr(i + 1, end - i - 1));
        i = end + 1;
      } else if (i + 1 < text.size() && text[i + 1] == '[') {
        // Text gathered so far must get the style from before the sequence, so it is flushed
        // first. Inside a link it is kept together, and the whole link takes the style in force
        // when it closes.
        if (!link_) flush_plain();
        i = read_escape_sequence(text, i, style_);
      } else {
        pending_.push_back(kEsc);
        ++i;
      }
    }
    // A link not closed by the end of the line is given up, and its text comes out as a plain
    // segment.
    link_.reset();
    flush_plain();
    return std::move(result_);
  }

 private:
  void flush_plain() {
    if (pending_.empty()) return;
    std::string decoded;
    std::string_view text = pending_;
    // The view must point into `decoded`, which lives to the end of the function; a temporary
    // would be gone before to_utf8 reads it.
    if (pending_.find('&') != npos) text = decoded = decode_entities(pending_);
    result_.push_back(make_segment(to_utf8(text), style_));
    pending_.clear();
  }

  void carry(std::string_view tag_text) {
    if (tag_text.size() > kMaxMarkupCarry) {
      report_limit("unterminated markup tag longer than " + std::to_string(kMaxMarkupCarry) + " bytes dropped");
      return;
    }
    state_.line_carry.assign(tag_text);
  }

  void tag(std::string_view raw) {
    const std::string_view t = trim(raw);
    const std::string l = to_lower(t);
    const std::string_view lower = l;
    // Must be tested before the plain "!" case, which drops other declarations and comments. The
    // definition is read from `t`, not the lower-cased copy, to keep its case.
    if (lower.starts_with("!el")) {
      define_element(t, state_);
    } else if (lower.starts_with("!")) {
      return;
    } else if (lower.starts_with("/")) {
      // A closing tag that does not match the open link is dropped, and the link stays open.
      if (link_ && trim(lower.substr(1)) == link_->tag_name) build_send_link(result_, pending_, style_, link_);
    } else {
      size_t word_end = 0;
      while (word_end < lower.size() && !is_space(lower[word_end])) ++word_end;
      open_link(lower.substr(0, word_end), t);
    }
  }

  void open_link(std::string_view name, std::string_view t) {
    for (const LinkTag& entry : kLinkTags) {
      if (entry.tag != name) continue;
      // Leaves pending_ empty, so that it gathers the link's own text from here. If another link
      // was still open, its text comes out plain and the new link takes its place.
      flush_plain();
      OpenLink link;
      link.kind = entry.kind;
      link.tag_name = entry.tag;
      link.source = entry.source;
      if (entry.source == OpenLink::Source::send_attributes) {
        link.href = tag_attribute(t, "href").value_or("");
        link.hint = tag_attribute(t, "hint").value_or("");
      } else if (entry.source == OpenLink::Source::element_definition) {
        const auto found = state_.element_definitions.find(link.tag_name);
        // The text is copied, so a redefinition before the closing tag does not change this link.
        // Without a definition it stays empty, and the link ends up with an empty menu.
        if (found != state_.element_definitions.end()) link.definition = found->second;
      }
      link_ = std::move(link);
      return;
    }
  }

  TextStyle& style_;
  MarkupState& state_;
  std::vector<StyledSegment> result_;
  std::string pending_;
  std::optional<OpenLink> link_;
};

}  // namespace

std::string buffer_markup_chunk(MarkupState& state, std::string_view chunk) {
  std::string joined;
  std::string_view text = chunk;
  // The carry starts at its "<", so joining it in front lets the scan below begin outside quotes
  // and see the tag whole.
  if (!state.chunk_carry.empty()) {
    joined = std::move(state.chunk_carry);
    state.chunk_carry.clear();
    joined.append(chunk);
    text = joined;
  }

  // The last "<" not closed by a ">", quotes taken into account wherever they stand.
  char quote = 0;
  size_t tag_start = npos;
  for (size_t i = 0; i < text.size();) {
    if (quote != 0) {
      const size_t close = text.find(quote, i);
      // A quote open to the end of the text stops the scan, and tag_start keeps its value. For
      // `<send href="no` that is the "<", so the whole tag is held back.
      if (close == npos) break;
      quote = 0;
      i = close + 1;
      continue;
    }
    i = find_tag_char(text, i);
    if (i == text.size()) break;
    const char c = text[i];
    if (is_quote(c)) {
      quote = c;
    } else {
      // Outside quotes, a newer "<" replaces an older one and a ">" clears it, so just an unclosed
      // tag is left at the end.
      tag_start = c == '<' ? i : npos;
    }
    ++i;
  }
  std::string_view ready = text;
  if (tag_start != npos) {
    if (text.size() - tag_start <= kMaxMarkupCarry) {
      state.chunk_carry.assign(text.substr(tag_start));
      ready = text.substr(0, tag_start);
    } else {
      report_limit("unfinished markup tag longer than " + std::to_string(kMaxMarkupCarry) +
                   " bytes passed on as text");
    }
  }

  std::string out;
  out.reserve(ready.size());
  bool in_tag = false;
  quote = 0;
  size_t i = 0;
  while (i < ready.size()) {
    const char c = ready[i];
    if (!in_tag) {
      // Text outside tags goes over whole, up to the next "<".
      const size_t open = std::min(ready.find('<', i), ready.size());
      out.append(ready, i, open - i);
      i = open;
      if (i == ready.size()) break;
      if (is_br(ready, i)) {
        // The line splitter ends a line at this line feed just as at one sent by the server.
        out.push_back('\n');
        i += 4;
        continue;
      }
      in_tag = true;
      quote = 0;
      out.push_back('<');
      ++i;
      continue;
    }
    // Escape sequences are dropped inside tags only, where they would break up names and attribute
    // values. Those in the text outside stay for the line parser, which needs them for the style.
    if (c == kEsc) {
      i = (i + 1 < ready.size() && ready[i + 1] == '[') ? skip_control_sequence(ready, i) : i + 1;
      continue;
    }
    if (is_br(ready, i)) {
      // A line feed here would split the tag over two lines, so the break becomes a blank, unless
      // one stands there already: `look<br>sword` in an href gives `look sword`.
      if (out.empty() || out.back() != ' ') out.push_back(' ');
      i += 4;
      continue;
    }
    out.push_back(c);
    ++i;
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (c == '>') {
      in_tag = false;
    }
  }
  return out;
}

std::vector<StyledSegment> parse_markup_line(std::string_view line, TextStyle& style, MarkupState& state) {
  std::string joined;
  std::string_view text = line;
  if (!state.line_carry.empty()) {
    joined = std::move(state.line_carry);
    state.line_carry.clear();
    joined.append(line);
    text = joined;
  }
  return LineParser(style, state).run(text);
}

void build_send_link(std::vector<StyledSegment>& result, std::string& pending, const TextStyle& style,
                     std::optional<OpenLink>& link) {
  if (!link) return;
  OpenLink open = std::move(*link);
  link.reset();
  const std::string text = decode_entities(pending);
  pending.clear();
  // The name is stripped and its blanks collapsed, because it goes into commands. The segment
  // below shows the decoded text with its spacing kept.
  const std::string name = strip_to_plain_text(text);

  Interactable interactable;
  interactable.kind = std::move(open.kind);
  interactable.name = to_utf8(name);
  switch (open.source) {
    case OpenLink::Source::send_attributes:
      interactable.menu = expand_link_placeholders(open.href, open.hint, name);
      break;
    case OpenLink::Source::element_definition:
      // The views returned by tag_attribute point into open.definition, which stays alive through
      // this call.
      interactable.menu = expand_link_placeholders(tag_attribute(open.definition, "href").value_or(""),
                                                   tag_attribute(open.definition, "hint").value_or(""), name);
      break;
    case OpenLink::Source::exit:
      interactable.kind = "exit";
      // An exit needs no href: its name is both label and command, so a link reading "north" sends
      // "north".
      interactable.menu.push_back(MenuEntry{interactable.name, interactable.name});
      break;
    case OpenLink::Source::talker:
      interactable.kind = "player";
      break;
  }
  StyledSegment segment = make_segment(to_utf8(text), style);
  segment.interactable = std::move(interactable);
  result.push_back(std::move(segment));
}

std::vector<MenuEntry> expand_link_placeholders(std::string_view href, std::string_view hint,
                                                std::string_view text) {
  const std::vector<std::string> hrefs = split_pieces(href);
  const std::vector<std::string> hints = split_pieces(hint);
  // With one hint more than hrefs, the first hint is no label and the rest pair up with the hrefs.
  // For href "look &ob;|get &ob;", hint "Menu|Look at|Take" and text "sword", the entries are
  // "Look at" sending "look sword" and "Take" sending "get sword".
  const bool labels_from_hint = hints.size() == hrefs.size() + 1;
  std::vector<MenuEntry> menu;
  for (size_t i = 0; i < hrefs.size(); ++i) {
    const std::string command = collapse_spaces(fill_placeholders(hrefs[i], text));
    if (command.empty()) continue;
    std::string source;
    if (labels_from_hint && !trim(hints[i + 1]).empty()) {
      source = fill_placeholders(hints[i + 1], text);
    } else {
      // Without a usable hint the label is the command with its placeholders removed: "get &ob;"
      // gives "get", shown as "Get".
      source = collapse_spaces(replace_all(replace_all(hrefs[i], "&ob;", ""), "&text;", ""));
    }
    const std::string_view label = trim(source);
    MenuEntry entry;
    entry.command = to_utf8(command);
    // An href of just "&text;" leaves no label, so the filled-in command serves, with its case
    // unchanged.
    if (label.empty()) {
      entry.label = entry.command;
    } else {
      append_upper_utf8(entry.label, label[0]);
      append_utf8(entry.label, label.substr(1));
    }
    menu.push_back(std::move(entry));
  }
  return menu;
}

std::optional<std::string_view> tag_attribute(std::string_view tag, std::string_view name) {
  const size_t span = name.size() + 1;
  size_t at = npos;
  for (size_t pos = 0; pos + span <= tag.size(); ++pos) {
    if (tag[pos + name.size()] != '=') continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = to_lower(tag[pos + k]) == to_lower(name[k]);
    if (same) {
      at = pos;
      break;
    }
  }
  if (at == npos) return std::nullopt;
  size_t i = at + span;
  while (i < tag.size() && is_space(tag[i])) ++i;
  // Nothing after the "=" counts as present but empty, unlike the absent result above. Every view
  // returned with a value points into `tag`, so it must not outlive that text.
  if (i == tag.size()) return std::string_view();
  if (tag[i] == '"') {
    const size_t close = tag.find('"', i + 1);
    if (close == npos) return std::nullopt;
    return tag.substr(i + 1, close - i - 1);
  }
  size_t end = i;
  while (end < tag.size() && !is_space(tag[end]) && tag[end] != '>') ++end;
  return tag.substr(i, end - i);
}

std::string decode_entities(std::string_view text) {
  if (text.find('&') == npos) return std::string(text);
  std::string out = replace_all(text, "&lt;", "<");
  out = replace_all(out, "&gt;", ">");
  out = replace_all(out, "&quot;", "\"");
  // Must come last: "&amp;lt;" then ends as "&lt;". Replaced first, it would become "<" in the
  // later passes.
  return replace_all(out, "&amp;", "&");
}

std::string strip_to_plain_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == kEsc) {
      // The blank keeps words apart: "north<br>east" gives "north east", not "northeast".
      out.push_back(' ');
      i = (i + 1 < text.size() && text[i + 1] == '[') ? skip_control_sequence(text, i) : i + 1;
    } else if (c == '<') {
      out.push_back(' ');
      const size_t close = text.find('>', i + 1);
      // An unclosed "<" drops the rest of the text, so "a <b" gives "a".
      i = close == npos ? text.size() : close + 1;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return collapse_spaces(out);
}

}  // namespace korvath::telnet
