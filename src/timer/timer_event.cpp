/*
 * Writes timer events as JSON objects whose "type" comes first and tells the reader which fields
 * follow. A started event nests a whole TimerInfo under "info", while the other three carry just
 * "id" and "name" at the top level.
 */
#include "timer/timer_event.h"

#include <type_traits>

namespace korvath {

void write_timer_info(json::Writer& w, const TimerInfo& info) {
  w.begin_object();
  w.key("id");
  w.string(info.id.to_string());
  w.key("name");
  w.string(info.name);
  w.key("started_at_ms");
  w.unsigned_integer(info.started_at_ms);
  w.key("fires_at_ms");
  w.unsigned_integer(info.fires_at_ms);
  w.key("repeat_count");
  w.unsigned_integer(info.repeat_count);
  w.end_object();
}

void write_timer_event(json::Writer& w, const TimerEvent& event) {
  w.begin_object();
  w.key("type");
  std::visit(
      [&w](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, TimerStarted>) {
          w.string("timer-started");
          w.key("info");
          write_timer_info(w, e.info);
        } else {
          if constexpr (std::is_same_v<T, TimerFired>) {
            w.string("timer-fired");
          } else if constexpr (std::is_same_v<T, TimerWarning>) {
            w.string("timer-warning");
          } else {
            // The last branch accepts TimerStopped alone, so a new alternative in the variant
            // fails to compile here instead of being written as "timer-stopped".
            static_assert(std::is_same_v<T, TimerStopped>);
            w.string("timer-stopped");
          }
          w.key("id");
          w.string(e.id.to_string());
          w.key("name");
          w.string(e.name);
        }
      },
      event);
  w.end_object();
}

std::string timer_event_json(const TimerEvent& event) {
  // The false argument selects compact output.
  json::Writer w(false);
  write_timer_event(w, event);
  return w.take();
}

}  // namespace korvath
