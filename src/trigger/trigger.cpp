#include "trigger/trigger.h"

#include "json/fields.h"

namespace korvath {

namespace {

}  // namespace

Result<ColorMatch> read_color_match(const json::Node& n) {
  ColorMatch c;
  const json::Field fields[] = {
      json::optional_field("fg", &c.fg, json::read_string),
      json::optional_field("bg", &c.bg, json::read_string),
  };
  KORVATH_CHECK(json::read_record(n, "ColorMatch", "struct ColorMatch with 2 elements", fields));
  return c;
}

Result<Trigger> read_trigger(const json::Node& n) {
  Trigger t;
  const json::Field fields[] = {
      json::field("id", &t.id, json::read_uuid),
      json::field("name", &t.name, json::read_string),
      json::field("pattern", &t.pattern, json::read_string),
      json::field("is_regex", &t.is_regex, json::read_bool),
      json::field("group", &t.group, json::read_string),
      json::field("enabled", &t.enabled, json::read_bool),
      json::field("sort_order", &t.sort_order, json::read_i32),
      json::field("actions", &t.actions, read_trigger_actions),
      json::field("response_delay_enabled", &t.response_delay_enabled, json::read_bool),
      json::field("response_delay_min_ms", &t.response_delay_min_ms, json::read_u64),
      json::field("response_delay_max_ms", &t.response_delay_max_ms, json::read_u64),
      json::optional_field("color_match", &t.color_match, read_color_match),
  };
  KORVATH_CHECK(json::read_record(n, "Trigger", "struct Trigger with 12 elements", fields));
  return t;
}

void write_color_match(json::Writer& w, const ColorMatch& color_match) {
  w.begin_object();
  w.key("fg");
  w.optional_string(color_match.fg);
  w.key("bg");
  w.optional_string(color_match.bg);
  w.end_object();
}

void write_trigger(json::Writer& w, const Trigger& t) {
  w.begin_object();
  w.key("id");
  w.string(t.id.to_string());
  w.key("name");
  w.string(t.name);
  w.key("pattern");
  w.string(t.pattern);
  w.key("is_regex");
  w.boolean(t.is_regex);
  w.key("group");
  w.string(t.group);
  w.key("enabled");
  w.boolean(t.enabled);
  w.key("sort_order");
  w.integer(t.sort_order);
  w.key("actions");
  write_trigger_actions(w, t.actions);
  w.key("response_delay_enabled");
  w.boolean(t.response_delay_enabled);
  w.key("response_delay_min_ms");
  w.unsigned_integer(t.response_delay_min_ms);
  w.key("response_delay_max_ms");
  w.unsigned_integer(t.response_delay_max_ms);
  w.key("color_match");
  if (t.color_match) {
    write_color_match(w, *t.color_match);
  } else {
    w.null();
  }
  w.end_object();
}

}  // namespace korvath
