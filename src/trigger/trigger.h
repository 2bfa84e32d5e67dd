// Trigger and its optional colour condition ColorMatch: the stored trigger
// record of a profile, with its JSON reader and writer. Plain values; the codec
// functions are stateless and safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"
#include "json/writer.h"
#include "trigger/trigger_action.h"

namespace korvath {

struct ColorMatch {
  std::optional<std::string> fg;
  std::optional<std::string> bg;
  friend bool operator==(const ColorMatch&, const ColorMatch&) = default;
};

struct Trigger {
  Uuid id;
  std::string name;
  std::string pattern;
  bool is_regex = false;
  std::string group;
  bool enabled = true;
  int32_t sort_order = 0;
  std::vector<TriggerAction> actions;
  bool response_delay_enabled = false;
  uint64_t response_delay_min_ms = 0;
  uint64_t response_delay_max_ms = 0;
  std::optional<ColorMatch> color_match;
  friend bool operator==(const Trigger&, const Trigger&) = default;
};

// Whether the pattern matches an empty line: the empty pattern, or a regular
// expression such as "^", ".*" or "x?" that needs no text. Such a pattern matches
// every line or may match the game's empty answers to the trigger's own commands.
// A pattern that does not compile matches nothing.
bool pattern_matches_empty_line(std::string_view pattern, bool is_regex);

// With a Send Command action, a pattern that matches an empty line would have
// the trigger answer itself for ever. Such a trigger is never run.
bool sends_on_empty_line(const Trigger& trigger);

// Object form (any key order, unknown keys skipped) or an array of 11 or 12
// values in key order.
Result<ColorMatch> read_color_match(const json::Node& n);
Result<Trigger> read_trigger(const json::Node& n);

// Writes every key in its fixed order; the writer's mode picks pretty or compact.
void write_color_match(json::Writer& w, const ColorMatch& color_match);
void write_trigger(json::Writer& w, const Trigger& trigger);

}  // namespace korvath
