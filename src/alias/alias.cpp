#include "alias/alias.h"

#include "json/fields.h"

namespace korvath {

Result<Alias> read_alias(const json::Node& node) {
  Alias a;
  const json::Field fields[] = {
      json::field("id", &a.id, json::read_uuid),
      json::field("name", &a.name, json::read_string),
      json::field("pattern", &a.pattern, json::read_string),
      json::field("is_regex", &a.is_regex, json::read_bool),
      json::field("expansion", &a.expansion, json::read_string),
      json::field("group", &a.group, json::read_string),
      json::field("enabled", &a.enabled, json::read_bool),
      json::field("sort_order", &a.sort_order, json::read_i32),
  };
  KORVATH_CHECK(json::read_record(node, "Alias", "struct Alias with 8 elements", fields));
  return a;
}

void write_alias(json::Writer& w, const Alias& alias) {
  w.begin_object();
  w.key("id");
  w.string(alias.id.to_string());
  w.key("name");
  w.string(alias.name);
  w.key("pattern");
  w.string(alias.pattern);
  w.key("is_regex");
  w.boolean(alias.is_regex);
  w.key("expansion");
  w.string(alias.expansion);
  w.key("group");
  w.string(alias.group);
  w.key("enabled");
  w.boolean(alias.enabled);
  w.key("sort_order");
  w.integer(alias.sort_order);
  w.end_object();
}

}  // namespace korvath
