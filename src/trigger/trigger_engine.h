// TriggerEngine: the loaded profile's triggers as an immutable, compiled
// TriggerRules, matching one received line at a time into self-contained
// TriggerMatch reports. One multi-literal scan of a line finds the plain
// triggers and the literals of the regular-expression triggers' prefilter; only
// the candidates are then confirmed. The engine is touched under the state lock;
// its rules are matched without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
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

// The time backtracking searches may take together on one line; the rest of
// the line's regular-expression triggers that need such a search then do not
// match it.
inline constexpr std::chrono::milliseconds kLineSearchBudget{25};

// A trigger list with its compiled patterns and scanners. Immutable once built,
// so any number of threads may match lines against it at once, with no lock.
class TriggerRules {
 public:
  TriggerRules() = default;
  // Compiles every regular-expression pattern; a pattern that does not compile
  // is dropped silently and its trigger never matches. Patterns are kept per
  // position, so triggers sharing an id each keep their own.
  explicit TriggerRules(std::vector<Trigger> triggers);

  // The matches of one line, in trigger-list order, at most one per trigger.
  // `line` must be the segments' texts joined in order.
  std::vector<TriggerMatch> match(std::string_view line, std::span<const telnet::StyledSegment> segments) const;

  const std::vector<Trigger>& triggers() const { return triggers_; }

 private:
  std::vector<Trigger> triggers_;
  std::vector<std::optional<Regex>> compiled_;  // per position; empty for plain triggers
  std::vector<size_t> last_group_;              // per position: the highest group its actions use

  std::vector<size_t> empty_plain_;  // enabled plain triggers with ""

  // Enabled regular-expression triggers whose pattern compiled.
  PatternPrefilter prefilter_;
  std::vector<size_t> regex_triggers_;  // prefilter index -> trigger position

  // One scan of a line serves both: the prefilter's strings first, then the
  // enabled plain patterns with their ASCII letters lower-cased, letters matched
  // in either case; a plain trigger is then confirmed byte for byte.
  LiteralMatcher scanner_;
  std::vector<std::vector<size_t>> plain_triggers_;  // scanner string -> plain trigger positions
};

// The loaded profile's triggers: the current TriggerRules, replaced whole by
// set_triggers. Touched under the state lock; matching runs on a snapshot
// taken there, after the lock is released.
class TriggerEngine {
 public:
  // Replaces the triggers (kept in the given order) with a newly built set.
  void set_triggers(std::vector<Trigger> triggers);

  // The rules in force; they stay valid and unchanged after a later set_triggers.
  std::shared_ptr<const TriggerRules> rules() const { return rules_; }

  std::vector<TriggerMatch> match_triggers(std::string_view line,
                                           std::span<const telnet::StyledSegment> segments) const {
    return rules_->match(line, segments);
  }

  const std::vector<Trigger>& triggers() const { return rules_->triggers(); }

 private:
  std::shared_ptr<const TriggerRules> rules_ = std::make_shared<const TriggerRules>();
};

}  // namespace korvath
