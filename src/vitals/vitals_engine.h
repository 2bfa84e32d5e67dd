// The vitals engine: the character's six current values, fed by GMCP
// "char.vitals" data, and the vitals rules that fire on the rising edge of their
// condition, at most once per cool-down. It never runs actions: it hands back
// the fired rules' action lists. No lock of its own: callers hold the state lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "json/uuid.h"
#include "json/writer.h"
#include "trigger/trigger_action.h"
#include "vitals/vitals_trigger.h"

namespace korvath {

struct Vitals {
  double hp = 0.0;
  double max_hp = 0.0;
  double gp = 0.0;
  double max_gp = 0.0;
  double xp = 0.0;
  double burden = 0.0;
  friend bool operator==(const Vitals&, const Vitals&) = default;
};

// Keys hp, max_hp, gp, max_gp, xp, burden; a value that is not finite as null.
void write_vitals(json::Writer& w, const Vitals& vitals);
std::string vitals_json(const Vitals& vitals);

// The number a GMCP text value spells: an optional sign, then a decimal number
// with optional point and exponent, or "inf", "infinity" or "nan" in any
// letter case. Anything else (blanks included) is no number.
std::optional<double> parse_vitals_number(std::string_view text);

class VitalsEngine {
 public:
  explicit VitalsEngine(std::shared_ptr<const Clock> clock);

  Vitals vitals;

  // Installs the rules: every rule starts afresh (last result false, never
  // fired); the values stay.
  void set_vitals_triggers(std::vector<VitalsTrigger> rules);
  // Updates the values from one message's data text, then evaluates the rules.
  std::vector<std::vector<TriggerAction>> parse_gmcp_vitals(std::string_view data);
  // One copy of the actions of each rule that fired, in rule order.
  std::vector<std::vector<TriggerAction>> evaluate_vitals_triggers();

  const std::vector<VitalsTrigger>& rules() const { return rules_; }

 private:
  std::shared_ptr<const Clock> clock_;
  std::vector<VitalsTrigger> rules_;
  std::unordered_map<Uuid, bool> last_results_;
  std::unordered_map<Uuid, Clock::SteadyTime> last_fired_;
};

// An engine with no rules and all six values 0.
VitalsEngine new_vitals_engine(std::shared_ptr<const Clock> clock = real_clock());

}  // namespace korvath
