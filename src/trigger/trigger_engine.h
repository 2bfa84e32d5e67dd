// TriggerEngine: the loaded profile's triggers with their compiled patterns,
// matching one received line at a time into self-contained TriggerMatch
// reports. Plain triggers share one multi-literal scan, regular-expression
// triggers one prefilter pass before each candidate is confirmed. Touched only
// under the state lock; match_triggers does not change the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/uuid.h"
#include "json/writer.h"
#include "regex/regex.h"
#include "telnet/styled_segment.h"
#include "trigger/literal_matcher.h"
#include "trigger/pattern_prefilter.h"
#include "trigger/trigger.h"
#include "trigger/trigger_action.h"

namespace korvath {

// The report of one matching trigger; owns all its values.
struct TriggerMatch {
  Uuid trigger_id;
  std::string trigger_name;
  std::string matched_text;  // plain: the pattern; regex: the whole match
  std::vector<TriggerAction> actions;  // captures substituted
  bool response_delay_enabled = false;
  uint64_t response_delay_min_ms = 0;
  uint64_t response_delay_max_ms = 0;
  friend bool operator==(const TriggerMatch&, const TriggerMatch&) = default;
};

// Compact object with every key, in the order above.
void write_trigger_match(json::Writer& w, const TriggerMatch& match);

// The response delay to wait before a match's actions: 0 when the delay is off,
// otherwise drawn uniformly between the two bounds, both included (reversed
// bounds are used the other way round).
uint64_t draw_response_delay_ms(const TriggerMatch& match, std::mt19937_64& rng);

class TriggerEngine {
 public:
  TriggerEngine() = default;

  // Replaces the triggers (kept in the given order) and recompiles every
  // regular-expression pattern; a pattern that does not compile is dropped
  // silently and its trigger never matches. Patterns are kept per position, so
  // triggers sharing an id each keep their own.
  void set_triggers(std::vector<Trigger> triggers);

  // The matches of one line, in trigger-list order, at most one per trigger.
  // `line` must be the segments' texts joined in order.
  std::vector<TriggerMatch> match_triggers(
      std::string_view line, std::span<const telnet::StyledSegment> segments) const;

  const std::vector<Trigger>& triggers() const { return triggers_; }

 private:
  std::vector<Trigger> triggers_;
  std::vector<std::optional<Regex>> compiled_;  // per position; empty for plain triggers

  // Enabled plain triggers with a non-empty pattern, by distinct pattern.
  LiteralMatcher literals_;
  std::vector<std::vector<size_t>> literal_triggers_;  // pattern id -> trigger positions
  std::vector<size_t> empty_plain_;                    // enabled plain triggers with ""

  // Enabled regular-expression triggers whose pattern compiled.
  PatternPrefilter prefilter_;
  std::vector<size_t> regex_triggers_;  // prefilter index -> trigger position
};

}  // namespace korvath
