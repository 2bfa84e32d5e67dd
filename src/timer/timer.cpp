/*
 * Maps a Timer to and from JSON through a single table that both the reader and the writer use, so
 * the two directions cannot drift apart.
 */
#include "timer/timer.h"

#include "json/fields.h"

namespace korvath {

namespace {

// Both statics are built on the first call and shared afterwards; the language makes that first
// construction thread-safe. The action codec is declared first because the table uses it, for the
// normal and the warning actions alike.
const json::RecordCodec<Timer>& timer_table() {
  static const json::ValueCodec<std::vector<TriggerAction>> actions{read_trigger_actions, write_trigger_actions};
  // The order of entries is part of the stored format: it fixes the order of written keys and the
  // position of each value in the 18-value array form.
  static const json::RecordCodec<Timer> table("Timer", {
      json::member("id", &Timer::id),
      json::member("name", &Timer::name),
      json::member("group", &Timer::group),
      json::member("enabled", &Timer::enabled),
      json::member("sort_order", &Timer::sort_order),
      json::member("duration_secs", &Timer::duration_secs),
      json::member("is_random_duration", &Timer::is_random_duration),
      json::member("min_duration_secs", &Timer::min_duration_secs),
      json::member("max_duration_secs", &Timer::max_duration_secs),
      json::member("is_repeating", &Timer::is_repeating),
      json::member("max_repeat_count", &Timer::max_repeat_count),
      json::member("auto_start_on_connect", &Timer::auto_start_on_connect),
      json::member("actions", &Timer::actions, actions),
      json::member("warning_enabled", &Timer::warning_enabled),
      json::member("warning_offset_secs", &Timer::warning_offset_secs),
      json::defaulted_member("warning_actions", &Timer::warning_actions, {}, actions).in_array(true),
      json::defaulted_member("warning_message", &Timer::warning_message, {}).in_array(true),
      json::optional_member("warning_sound", &Timer::warning_sound).in_array(true),
  });
  return table;
}

}  // namespace

Result<Timer> read_timer(const json::Node& n) { return timer_table().read(n); }

void write_timer(json::Writer& w, const Timer& t) { timer_table().write(w, t); }

}  // namespace korvath
