/*
 * Reads and writes an alias through one shared table of keys and fields, so both directions agree
 * on names and order.
 */
#include "alias/alias.h"

#include "json/fields.h"

namespace korvath {

namespace {

const json::RecordCodec<Alias>& alias_table() {
  // Built on the first call and reused afterwards; the language initialises a function-local
  // static once, even with several threads.
  static const json::RecordCodec<Alias> table("Alias", {
      json::member("id", &Alias::id),
      json::member("name", &Alias::name),
      json::member("pattern", &Alias::pattern),
      json::member("is_regex", &Alias::is_regex),
      json::member("expansion", &Alias::expansion),
      json::member("group", &Alias::group),
      json::member("enabled", &Alias::enabled),
      json::member("sort_order", &Alias::sort_order),
  });
  return table;
}

}  // namespace

Result<Alias> read_alias(const json::Node& node) { return alias_table().read(node); }

void write_alias(json::Writer& w, const Alias& alias) { alias_table().write(w, alias); }

}  // namespace korvath
