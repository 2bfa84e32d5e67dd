// Rendering of rooms, links and flood lines for the sample game.
#include "render.h"

#include <cctype>
#include <charconv>

namespace korvath::sample_game {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

std::string sgr(std::string_view params) {
  std::string out = "\x1b[";
  out += params;
  out += 'm';
  return out;
}

}  // namespace

// With markup on, the three characters that could start a tag or an entity are escaped, so `a<b`
// is sent as `a&lt;b`. With it off, the client would show the entities literally, so the text
// stays as it is.
std::string Renderer::text(std::string_view plain) const {
  if (!markup_) return std::string(plain);
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c;
    }
  }
  return out;
}

// Puts the colour outside the tag: `north` as an exit becomes ESC[32m, <exit>north</exit>, ESC[0m.
// Without markup the colour codes and the name remain, and an empty colour leaves out the reset as
// well.
std::string Renderer::element(std::string_view tag, std::string_view colour,
                              std::string_view name) const {
  std::string out = colour.empty() ? std::string() : sgr(colour);
  if (markup_) {
    out += '<';
    out += tag;
    out += '>';
  }
  out += text(name);
  if (markup_) {
    out += "</";
    out += tag;
    out += '>';
  }
  if (!colour.empty()) out += kReset;
  return out;
}

std::string Renderer::exit(std::string_view direction) const {
  return element("exit", "32", direction);
}
std::string Renderer::floor_object(std::string_view name) const {
  return element("floorobjectpopup", "36", name);
}
std::string Renderer::inventory_object(std::string_view name) const {
  return element("invobjectpopup", "36", name);
}
std::string Renderer::living(std::string_view name) const {
  return element("livingpopup", "1;33", name);
}
std::string Renderer::player(std::string_view name) const {
  return element("talker", "", name);
}
std::string Renderer::shop_item(std::string_view name) const {
  return element("shopit", "38;5;222", name);
}
std::string Renderer::shop_category(std::string_view name) const {
  return element("shopcat", "38;5;117", name);
}

std::string Renderer::send(std::string_view link, std::string_view href,
                           std::string_view hint) const {
  std::string out = sgr("4");
  if (markup_) {
    out += "<send href=\"";
    out += href;
    out += "\" hint=\"";
    out += hint;
    out += "\">";
  }
  out += text(link);
  if (markup_) out += "</send>";
  // Code 24 ends only the underline, where a full reset would also drop a colour set around the
  // link.
  out += sgr("24");
  return out;
}

// The client puts an element's content in place of `&text;`, so a shop item offers to buy or value
// exactly the name shown. Bars separate the commands; the hint has one entry more than the href,
// and its first is the menu's title. The element names must stay the same as those the Renderer
// methods pass to element().
std::string element_definitions() {
  // ESC [ 1 z opens a secure line, in which element definitions are allowed.
  return "\x1b[1z"
         "<!ELEMENT livingpopup '<send href=\"look &text;|consider &text;\" "
         "hint=\"Menu|Look at &text;|Consider &text;\">'>"
         "<!ELEMENT floorobjectpopup '<send href=\"get &text;|look &text;\" "
         "hint=\"Menu|Pick up &text;|Look at &text;\">'>"
         "<!ELEMENT invobjectpopup '<send href=\"drop &text;|look &text;\" "
         "hint=\"Menu|Drop &text;|Look at &text;\">'>"
         "<!ELEMENT shopit '<send href=\"buy &text;|value &text;\" "
         "hint=\"Menu|Buy &text;|Value &text;\">'>"
         "<!ELEMENT shopcat '<send href=\"list &text;\">'>";
}

std::vector<std::string> room_lines(const World& world, const Room& room,
                                    const Renderer& renderer,
                                    const std::vector<std::string>& others) {
  std::vector<std::string> lines;
  lines.push_back(sgr("1;37") + renderer.text(room.name) + std::string(kReset));
  lines.insert(lines.end(), room.description.begin(), room.description.end());
  const Feature& f = room.feature;
  lines.push_back(f.before + renderer.send(f.link, f.href, f.hint) + f.after);
  for (int id : room.npcs) {
    lines.push_back("You notice " + renderer.living(world.npc(id).name) + " here.");
  }
  if (!room.floor.empty()) {
    std::string line = "You see ";
    for (std::size_t i = 0; i < room.floor.size(); ++i) {
      // Joins the names as in speech: three items read `a, b and c`, two read `a and b`.
      if (i > 0) line += i + 1 == room.floor.size() ? " and " : ", ";
      line += renderer.floor_object(world.item(room.floor[i]).name);
    }
    lines.push_back(line + " here.");
  }
  for (const auto& name : others) {
    lines.push_back(renderer.player(name) + " is standing here.");
  }
  std::string exits = sgr("33") + "Exits:" + std::string(kReset);
  bool first = true;
  for (const auto& [direction, target] : room.exits) {
    // The first exit follows the colon after a blank, the later ones after a comma: `Exits: north,
    // south.`
    exits += first ? " " : ", ";
    exits += renderer.exit(direction_name(direction));
    first = false;
  }
  lines.push_back(exits + ".");
  return lines;
}

// The remainder of the index by 8 picks one of eight styles, so any eight lines in a row show them
// all. The line depends only on its arguments, which makes a flood repeatable.
void append_flood_line(std::string& out, std::uint64_t index, std::uint64_t total,
                       const Renderer& renderer) {
  // Appends in place: a flood of a million lines should cost the server little.
  const auto put_number = [&out](std::uint64_t n) {
    // The largest 64-bit number has 20 digits, so to_chars always has room and its error needs no
    // check.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, result.ptr);
  };
  const auto put_sgr = [&](std::string_view prefix, std::uint64_t n) {
    out += "\x1b[";
    out += prefix;
    put_number(n);
    out += 'm';
  };
  const auto put_head = [&] {
    out += "Flood line ";
    put_number(index);
    out += " of ";
    put_number(total);
    out += ':';
  };
  switch (index % 8) {
    case 0:
      put_head();
      out += " plain text, the quick brown fox jumps over the lazy dog.";
      break;
    case 1:
      put_sgr("1;3", index / 8 % 8);
      put_head();
      out += "\x1b[0m bright and ";
      put_sgr("3", index / 64 % 8);
      out += "sixteen colour\x1b[0m text.";
      break;
    case 2:
      put_sgr("38;5;", 16 + index % 216);
      put_head();
      out += "\x1b[0m ";
      put_sgr("48;5;", 232 + index % 24);
      out += "256 colours on grey\x1b[0m";
      break;
    case 3:
      out += "\x1b[38;2;";
      put_number(index * 37 % 256);
      out += ';';
      put_number(index * 91 % 256);
      out += ';';
      put_number(index * 53 % 256);
      out += 'm';
      put_head();
      out += " twenty-four bit colour\x1b[0m";
      break;
    case 4:
      out += "\x1b[1m";
      put_head();
      // Codes 22, 23 and 24 each end one attribute, so bold, italic and underline are switched off
      // singly before the last part sets all three and resets them.
      out += "\x1b[22m \x1b[3mitalic\x1b[23m \x1b[4munderlined\x1b[24m \x1b[1;3;4mall three\x1b[0m";
      break;
    case 5:
      put_head();
      // Links need markup; a client without it gets bright foreground and background colours in
      // their place.
      if (renderer.markup()) {
        out += " a " + renderer.send("look link", "look", "Look around") + ", an " +
               renderer.exit("north") + " exit and " + renderer.player("Someone") + ".";
      } else {
        out += " \x1b[97;44mwhite on blue\x1b[0m \x1b[30;103mblack on yellow\x1b[0m";
      }
      break;
    case 6:
      put_head();
      for (std::uint64_t i = 0; i < 8; ++i) {
        out += ' ';
        // Seven colours for eight words: 31 to 37, then 31 again for the last.
        put_sgr("", 31 + i % 7);
        out += "word";
        put_number(i);
        out += "\x1b[0m";
      }
      break;
    default:
      put_head();
      out += " a longer line:";
      // Twelve times 27 characters make 324, more than a usual screen is wide, so the client has
      // to wrap the line.
      for (int i = 0; i < 12; ++i) out += " lorem ipsum dolor sit amet";
      out += '.';
      break;
  }
  // The flood is sent raw, so each line brings its own telnet line end.
  out += "\r\n";
}

std::string capitalised(std::string_view text) {
  std::string out(text);
  // The cast keeps toupper() defined for bytes above 127. Only the first byte changes, and an
  // empty text is returned as it is.
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

}  // namespace korvath::sample_game
