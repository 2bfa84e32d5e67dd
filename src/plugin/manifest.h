// A plugin's manifest ("manifest.json") and its panel: the strict reader that
// turns the file's text into a PluginManifest or one line naming the first fault
// (ending " at line L column C"), and the compact writer that answers the page
// with every key. Value types; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/writer.h"

namespace korvath {

struct PanelDef {
  std::string html;
  std::optional<std::string> css;
  std::string title;
  std::optional<std::string> default_dock;
  std::optional<uint32_t> default_width;
  std::optional<uint32_t> default_height;
  bool no_dock = false;
};

struct PluginManifest {
  std::string id;
  std::string name;
  std::string version;
  std::optional<std::string> author;
  std::optional<std::string> description;
  std::string main = "index.js";
  std::optional<PanelDef> panel;
  std::optional<std::string> settings;
  std::vector<std::string> permissions;
  bool builtin = false;
  int32_t load_order = 0;
  std::optional<std::string> min_client_version;  // "minClientVersion"
};

// One JSON object with only white space around it; unknown keys are skipped, a
// known key given twice, a missing required key or a value of the wrong kind is
// a fault.
Result<PluginManifest> parse_manifest(std::string_view text);

// All twelve keys in their fixed order (a panel with all seven), absent values
// as null.
void write_manifest(json::Writer& w, const PluginManifest& m);
std::string manifest_json(const PluginManifest& m);

}  // namespace korvath
