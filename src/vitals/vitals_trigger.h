// VitalsTrigger: a stored vitals rule of a profile (watched value, comparison,
// threshold, actions, cool-down), its two enumerations and its JSON reader and
// writer. Plain values; the codec functions are stateless and safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"
#include "json/writer.h"
#include "trigger/trigger_action.h"

namespace korvath {

enum class VitalsField { HP, GP, XP, Burden };

enum class Comparison { GreaterThanOrEqual, LessThanOrEqual, GreaterThan, LessThan, Equal };

struct VitalsTrigger {
  Uuid id;
  std::string name;
  VitalsField field = VitalsField::HP;
  Comparison comparison = Comparison::LessThan;
  double value = 0.0;
  bool is_percentage = false;
  bool enabled = true;
  std::vector<TriggerAction> actions;
  double cooldown_secs = 0.0;
  friend bool operator==(const VitalsTrigger&, const VitalsTrigger&) = default;
};

// Object form (any key order, unknown keys skipped; all nine keys required) or
// an array of exactly nine values in key order.
Result<VitalsTrigger> read_vitals_trigger(const json::Node& n);

// Writes all nine keys in their fixed order; the writer's mode picks pretty or
// compact.
void write_vitals_trigger(json::Writer& w, const VitalsTrigger& rule);

}  // namespace korvath
