/*
 * Reads and writes trigger records through one member table per type, so both directions share the
 * same keys, and detects triggers that would send a command in answer to an empty line. The tables
 * nest: the trigger's uses the codec of the colour condition's and the list functions for actions.
 */
#include "trigger/trigger.h"

#include <algorithm>

#include "json/fields.h"
#include "regex/regex.h"

namespace korvath {

namespace {

const json::RecordCodec<ColorMatch>& color_match_table() {
  static const json::RecordCodec<ColorMatch> table("ColorMatch", {
      json::optional_member("fg", &ColorMatch::fg),
      json::optional_member("bg", &ColorMatch::bg),
  });
  return table;
}

const json::RecordCodec<Trigger>& trigger_table() {
  using json::member;
  using T = Trigger;
  // Built on the first call and then shared. The order of the members is part of the stored form,
  // as it fixes the written key order and the positions in the array form.
  static const json::RecordCodec<Trigger> table("Trigger", {
      member("id", &T::id),
      member("name", &T::name),
      member("pattern", &T::pattern),
      member("is_regex", &T::is_regex),
      member("group", &T::group),
      member("enabled", &T::enabled),
      member("sort_order", &T::sort_order),
      member("actions", &T::actions,
             json::ValueCodec<std::vector<TriggerAction>>{read_trigger_actions, write_trigger_actions}),
      member("response_delay_enabled", &T::response_delay_enabled),
      member("response_delay_min_ms", &T::response_delay_min_ms),
      member("response_delay_max_ms", &T::response_delay_max_ms),
      json::optional_member("color_match", &T::color_match, color_match_table().codec()),
  });
  return table;
}

}  // namespace

Result<ColorMatch> read_color_match(const json::Node& n) { return color_match_table().read(n); }

Result<Trigger> read_trigger(const json::Node& n) { return trigger_table().read(n); }

void write_color_match(json::Writer& w, const ColorMatch& color_match) { color_match_table().write(w, color_match); }

void write_trigger(json::Writer& w, const Trigger& t) { trigger_table().write(w, t); }

bool pattern_matches_empty_line(std::string_view pattern, bool is_regex) {
  if (pattern.empty()) return true;
  // A non-empty literal needs at least one byte, which an empty line lacks.
  if (!is_regex) return false;
  const std::optional<Regex> compiled = Regex::compile(pattern);
  // For example, "x?" is found in the empty text and "x+" is not.
  return compiled && compiled->search("");
}

bool sends_on_empty_line(const Trigger& trigger) {
  const bool sends = std::any_of(trigger.actions.begin(), trigger.actions.end(),
                                 [](const TriggerAction& a) { return std::holds_alternative<SendCommand>(a); });
  // Testing `sends` first spares triggers without a SendCommand the regex compilation.
  return sends && pattern_matches_empty_line(trigger.pattern, trigger.is_regex);
}

}  // namespace korvath
