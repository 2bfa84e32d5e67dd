#include "plugin/manifest.h"

#include "json/fields.h"
#include "json/reader.h"
#include "json/record_text.h"

namespace korvath {

namespace {

// A record is an object here; the array form other records accept is refused.
Status read_object_record(const json::Node& n, std::string_view struct_name,
                          std::span<const json::Field> fields) {
  if (!n.is_object()) return json::invalid_type(n, "struct " + std::string(struct_name));
  return json::read_record(n, struct_name, {}, fields);
}

Result<PanelDef> read_panel(const json::Node& n) {
  using json::optional_field;
  PanelDef p;
  const json::Field fields[] = {
      json::field("html", &p.html, json::read_string),
      optional_field("css", &p.css, json::read_string),
      json::field("title", &p.title, json::read_string),
      optional_field("default_dock", &p.default_dock, json::read_string),
      optional_field("default_width", &p.default_width, json::read_u32),
      optional_field("default_height", &p.default_height, json::read_u32),
      json::defaulted_field("no_dock", &p.no_dock, json::read_bool, false),
  };
  KORVATH_CHECK(read_object_record(n, "PanelDef", fields));
  return p;
}

Result<std::vector<std::string>> read_string_list(const json::Node& n) {
  return json::read_list<std::string>(n, json::read_string);
}

Result<PluginManifest> manifest_from_value(const json::Node& n) {
  using json::optional_field;
  PluginManifest m;
  const json::Field fields[] = {
      json::field("id", &m.id, json::read_string),
      json::field("name", &m.name, json::read_string),
      json::field("version", &m.version, json::read_string),
      optional_field("author", &m.author, json::read_string),
      optional_field("description", &m.description, json::read_string),
      json::defaulted_field("main", &m.main, json::read_string, std::string("index.js")),
      optional_field("panel", &m.panel, read_panel),
      optional_field("settings", &m.settings, json::read_string),
      json::defaulted_field("permissions", &m.permissions, read_string_list, std::vector<std::string>{}),
      json::defaulted_field("builtin", &m.builtin, json::read_bool, false),
      json::defaulted_field("load_order", &m.load_order, json::read_i32, int32_t{0}),
      optional_field("minClientVersion", &m.min_client_version, json::read_string),
  };
  KORVATH_CHECK(read_object_record(n, "PluginManifest", fields));
  return m;
}

void write_optional_u32(json::Writer& w, const std::optional<uint32_t>& v) {
  if (v) w.unsigned_integer(*v);
  else w.null();
}

void write_panel(json::Writer& w, const PanelDef& p) {
  w.begin_object();
  w.key("html");
  w.string(p.html);
  w.key("css");
  w.optional_string(p.css);
  w.key("title");
  w.string(p.title);
  w.key("default_dock");
  w.optional_string(p.default_dock);
  w.key("default_width");
  write_optional_u32(w, p.default_width);
  w.key("default_height");
  write_optional_u32(w, p.default_height);
  w.key("no_dock");
  w.boolean(p.no_dock);
  w.end_object();
}

}  // namespace

Result<PluginManifest> parse_manifest(std::string_view text) {
  return read_record_text<PluginManifest>(text, manifest_from_value);
}

void write_manifest(json::Writer& w, const PluginManifest& m) {
  w.begin_object();
  w.key("id");
  w.string(m.id);
  w.key("name");
  w.string(m.name);
  w.key("version");
  w.string(m.version);
  w.key("author");
  w.optional_string(m.author);
  w.key("description");
  w.optional_string(m.description);
  w.key("main");
  w.string(m.main);
  w.key("panel");
  if (m.panel) write_panel(w, *m.panel);
  else w.null();
  w.key("settings");
  w.optional_string(m.settings);
  w.key("permissions");
  w.begin_array();
  for (const std::string& p : m.permissions) w.string(p);
  w.end_array();
  w.key("builtin");
  w.boolean(m.builtin);
  w.key("load_order");
  w.integer(m.load_order);
  w.key("minClientVersion");
  w.optional_string(m.min_client_version);
  w.end_object();
}

std::string manifest_json(const PluginManifest& m) {
  json::Writer w(false);
  write_manifest(w, m);
  return w.take();
}

}  // namespace korvath
