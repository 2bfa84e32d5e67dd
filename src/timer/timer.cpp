#include "timer/timer.h"

#include "json/fields.h"

namespace korvath {

Result<Timer> read_timer(const json::Node& n) {
  Timer t;
  const json::Field fields[] = {
      json::field("id", &t.id, json::read_uuid),
      json::field("name", &t.name, json::read_string),
      json::field("group", &t.group, json::read_string),
      json::field("enabled", &t.enabled, json::read_bool),
      json::field("sort_order", &t.sort_order, json::read_i32),
      json::field("duration_secs", &t.duration_secs, json::read_f64),
      json::field("is_random_duration", &t.is_random_duration, json::read_bool),
      json::field("min_duration_secs", &t.min_duration_secs, json::read_f64),
      json::field("max_duration_secs", &t.max_duration_secs, json::read_f64),
      json::field("is_repeating", &t.is_repeating, json::read_bool),
      json::field("max_repeat_count", &t.max_repeat_count, json::read_u32),
      json::field("auto_start_on_connect", &t.auto_start_on_connect, json::read_bool),
      json::field("actions", &t.actions, read_trigger_actions),
      json::field("warning_enabled", &t.warning_enabled, json::read_bool),
      json::field("warning_offset_secs", &t.warning_offset_secs, json::read_f64),
      json::defaulted_field("warning_actions", &t.warning_actions, read_trigger_actions,
                            std::vector<TriggerAction>{})
          .in_array(true),
      json::defaulted_field("warning_message", &t.warning_message, json::read_string,
                            std::string{})
          .in_array(true),
      json::optional_field("warning_sound", &t.warning_sound, json::read_string).in_array(true),
  };
  KORVATH_CHECK(json::read_record(n, "Timer", "struct Timer with 18 elements", fields));
  return t;
}

void write_timer(json::Writer& w, const Timer& t) {
  w.begin_object();
  w.key("id");
  w.string(t.id.to_string());
  w.key("name");
  w.string(t.name);
  w.key("group");
  w.string(t.group);
  w.key("enabled");
  w.boolean(t.enabled);
  w.key("sort_order");
  w.integer(t.sort_order);
  w.key("duration_secs");
  w.number(t.duration_secs);
  w.key("is_random_duration");
  w.boolean(t.is_random_duration);
  w.key("min_duration_secs");
  w.number(t.min_duration_secs);
  w.key("max_duration_secs");
  w.number(t.max_duration_secs);
  w.key("is_repeating");
  w.boolean(t.is_repeating);
  w.key("max_repeat_count");
  w.unsigned_integer(t.max_repeat_count);
  w.key("auto_start_on_connect");
  w.boolean(t.auto_start_on_connect);
  w.key("actions");
  write_trigger_actions(w, t.actions);
  w.key("warning_enabled");
  w.boolean(t.warning_enabled);
  w.key("warning_offset_secs");
  w.number(t.warning_offset_secs);
  w.key("warning_actions");
  write_trigger_actions(w, t.warning_actions);
  w.key("warning_message");
  w.string(t.warning_message);
  w.key("warning_sound");
  if (t.warning_sound) {
    w.string(*t.warning_sound);
  } else {
    w.null();
  }
  w.end_object();
}

}  // namespace korvath
