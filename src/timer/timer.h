// Timer: one stored timer definition of a profile, with its JSON reader and
// writer. Plain values; the codec functions are stateless and safe from any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"
#include "json/writer.h"
#include "trigger/trigger_action.h"

namespace korvath {

struct Timer {
  Uuid id;
  std::string name;
  std::string group;
  bool enabled = true;
  int32_t sort_order = 0;
  double duration_secs = 0.0;
  bool is_random_duration = false;
  double min_duration_secs = 0.0;
  double max_duration_secs = 0.0;
  bool is_repeating = false;
  uint32_t max_repeat_count = 0;  // total firings of a repeating timer; 0: no limit
  bool auto_start_on_connect = false;
  std::vector<TriggerAction> actions;
  bool warning_enabled = false;
  double warning_offset_secs = 0.0;
  std::vector<TriggerAction> warning_actions;
  std::string warning_message;             // carried only
  std::optional<std::string> warning_sound;  // carried only
  friend bool operator==(const Timer&, const Timer&) = default;
};

// Object form (any key order, unknown keys skipped) or an array of exactly 18
// values in key order.
Result<Timer> read_timer(const json::Node& n);

// Writes all 18 keys in their fixed order; the writer's mode picks pretty or
// compact.
void write_timer(json::Writer& w, const Timer& timer);

}  // namespace korvath
