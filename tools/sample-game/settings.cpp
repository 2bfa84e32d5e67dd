/*
 * Checks the display commands cols, term and options and words the reply to each. setting_answer()
 * picks a checker by verb, and the checker returns either a confirmation or a sentence saying what
 * was wrong with the argument. No state is held between calls, so they may come in any order and
 * the same input gets the same answer. A rejected argument still yields text; nullopt is left for
 * a verb that is none of the three.
 */
#include "settings.h"

#include <array>
#include <charconv>

#include "text.h"

namespace korvath::sample_game {

namespace {

struct GameOption {
  std::string_view name;
  bool on_off;  // on or off; otherwise any one word
};

// Names are in lower case with single spaces, group first, because option_answer() lowers the
// player's text and compares it whole.
constexpr std::array<GameOption, 16> kOptions{{
    {"mxp enabled", true},
    {"mxp objectmenus", true},
    {"mxp livingmenus", true},
    {"output prompt", false},
    {"output temporal_reality", false},
    {"output usercolour", true},
    {"output combat", false},
    {"output map frame", true},
    {"output map glance", true},
    {"output map glancecity", true},
    {"output map look", true},
    {"output map lookcity", true},
    {"output map plain", true},
    {"output map reversecolour", true},
    {"output map written", true},
    {"output map mxp", true},
}};

constexpr int kMinColumns = 20;
constexpr int kMaxColumns = 999;

std::string columns_answer(std::string_view arg) {
  int columns = 0;
  const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), columns);
  // from_chars stops at the first character that does not fit, so "80x" parses as 80 and is caught
  // by the end check; a number too large for int sets error.
  if (arg.empty() || error != std::errc() || end != arg.data() + arg.size() || columns < kMinColumns ||
      columns > kMaxColumns) {
    return "Usage: cols N, with N from " + std::to_string(kMinColumns) + " to " + std::to_string(kMaxColumns) + ".";
  }
  return "Your screen is now " + std::to_string(columns) + " columns wide.";
}

std::string terminal_answer(std::string_view arg) {
  if (arg.empty() || arg.find_first_of(" \t") != std::string_view::npos) {
    return "Usage: term TYPE, such as xterm256 or ansi.";
  }
  return "Your terminal type is now " + std::string(arg) + ".";
}

std::string option_answer(std::string_view arg) {
  const auto equals = arg.find('=');
  if (equals == std::string_view::npos) return "Usage: options GROUP NAME=VALUE, such as options output usercolour=on.";
  // "Output Combat = Off" becomes the name "output combat" and the value "off". Only the first "="
  // splits, so a later one belongs to the value.
  const std::string name = lower_case(trimmed(arg.substr(0, equals)));
  const std::string value = lower_case(trimmed(arg.substr(equals + 1)));
  const auto known = std::find_if(kOptions.begin(), kOptions.end(), [&](const GameOption& o) { return o.name == name; });
  if (known == kOptions.end()) return "There is no option called \"" + name + "\".";
  const bool fits = known->on_off ? value == "on" || value == "off"
                                  : !value.empty() && value.find_first_of(" \t") == std::string::npos;
  if (!fits) return "Option " + name + (known->on_off ? " is on or off." : " takes one word.");
  return "Option " + name + " is now " + value + ".";
}

}  // namespace

std::optional<std::string> setting_answer(std::string_view verb, std::string_view arg) {
  if (verb == "cols") return columns_answer(arg);
  if (verb == "term") return terminal_answer(arg);
  if (verb == "options") return option_answer(arg);
  return std::nullopt;
}

}  // namespace korvath::sample_game
