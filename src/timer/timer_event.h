// TimerInfo (the snapshot of one running timer) and TimerEvent (the payload of
// "timer-event"), their compact JSON, and the two callback types through which
// the timer manager and its tasks report. Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "json/uuid.h"
#include "json/writer.h"
#include "trigger/trigger_action.h"

namespace korvath {

struct TimerInfo {
  Uuid id;
  std::string name;
  uint64_t started_at_ms = 0;  // start of the current period, wall clock
  uint64_t fires_at_ms = 0;    // when the current period fires, wall clock
  uint32_t repeat_count = 0;   // firings done before the current period
  friend bool operator==(const TimerInfo&, const TimerInfo&) = default;
};

struct TimerFired {
  Uuid id;
  std::string name;
  friend bool operator==(const TimerFired&, const TimerFired&) = default;
};

struct TimerWarning {
  Uuid id;
  std::string name;
  friend bool operator==(const TimerWarning&, const TimerWarning&) = default;
};

struct TimerStarted {
  TimerInfo info;
  friend bool operator==(const TimerStarted&, const TimerStarted&) = default;
};

struct TimerStopped {
  Uuid id;
  std::string name;
  friend bool operator==(const TimerStopped&, const TimerStopped&) = default;
};

// Tagged by "type": "timer-fired", "timer-warning", "timer-started", "timer-stopped".
using TimerEvent = std::variant<TimerFired, TimerWarning, TimerStarted, TimerStopped>;

void write_timer_info(json::Writer& w, const TimerInfo& info);
void write_timer_event(json::Writer& w, const TimerEvent& event);
// The compact JSON text of an event.
std::string timer_event_json(const TimerEvent& event);

// Shared, immutable callables; an empty pointer is an absent callback. Both
// must return at once: `on_actions` hands the list to a task of its own and
// `on_event` only emits (it is called while the caller holds the state lock).
using TimerActionsCallback = std::shared_ptr<const std::function<void(std::vector<TriggerAction>)>>;
using TimerEventCallback = std::shared_ptr<const std::function<void(const TimerEvent&)>>;

}  // namespace korvath
