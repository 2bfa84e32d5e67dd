/*
 * Reading and writing a manifest both go through one static table per record type, which ties each
 * JSON key to its struct field, so the two directions can't disagree on a key. Parsing hands the
 * text and a node reader to read_record_text; the reader, like the writer, then uses the manifest
 * table, which nests the panel's.
 */
#include "plugin/manifest.h"

#include "json/fields.h"
#include "json/record_text.h"

namespace korvath {

namespace {

// A manifest and its panel are objects; the array form other records accept is refused.
const json::RecordCodec<PanelDef>& panel_table() {
  using json::optional_member;
  static const json::RecordCodec<PanelDef> table(
      "PanelDef",
      {
          json::member("html", &PanelDef::html),
          optional_member("css", &PanelDef::css),
          json::member("title", &PanelDef::title),
          optional_member("default_dock", &PanelDef::default_dock),
          optional_member("default_width", &PanelDef::default_width),
          optional_member("default_height", &PanelDef::default_height),
          json::defaulted_member("no_dock", &PanelDef::no_dock, false),
      },
      json::RecordForm::ObjectOnly);
  return table;
}

const json::RecordCodec<PluginManifest>& manifest_table() {
  using json::defaulted_member;
  using json::member;
  using json::optional_member;
  using M = PluginManifest;
  // Built once, on the first call, even when several threads arrive together. The panel table is
  // finished during that call, so it exists before this one and is destroyed after it. The
  // defaults repeat the field initialisers of PluginManifest: change both, or a manifest made in
  // code differs from one read without the key.
  static const json::RecordCodec<PluginManifest> table(
      "PluginManifest",
      {
          member("id", &M::id),
          member("name", &M::name),
          member("version", &M::version),
          optional_member("author", &M::author),
          optional_member("description", &M::description),
          defaulted_member("main", &M::main, "index.js"),
          optional_member("panel", &M::panel, panel_table().codec()),
          optional_member("settings", &M::settings),
          defaulted_member("permissions", &M::permissions, {}),
          defaulted_member("builtin", &M::builtin, false),
          defaulted_member("load_order", &M::load_order, 0),
          optional_member("minClientVersion", &M::min_client_version),
      },
      json::RecordForm::ObjectOnly);
  return table;
}

Result<PluginManifest> manifest_from_value(const json::Node& n) { return manifest_table().read(n); }

}  // namespace

Result<PluginManifest> parse_manifest(std::string_view text) {
  return read_record_text<PluginManifest>(text, manifest_from_value);
}

void write_manifest(json::Writer& w, const PluginManifest& m) { manifest_table().write(w, m); }

std::string manifest_json(const PluginManifest& m) {
  json::Writer w(false);
  write_manifest(w, m);
  return w.take();
}

}  // namespace korvath
