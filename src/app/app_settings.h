// AppSettings: the one record of global settings, stored as "settings.json" in
// the data folder, with its readers, its pretty (file) and compact (reply)
// writers and the two file operations. The record in force lives in AppState;
// callers of write_settings_file hold the AppState lock. Stateless otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"
#include "json/writer.h"

namespace korvath {

// Field order is the key order of every JSON form. The six free-form values are
// the page's own: stored and handed back without being looked at. The two site
// addresses ("https://host", no path) are where the page's help, product and
// feedback links lead; null leaves the page's default.
struct AppSettings {
  std::optional<Uuid> last_profile_id;
  uint64_t inter_command_delay_ms = 0;
  uint64_t speedwalk_delay_ms = 150;
  std::optional<std::string> theme;
  std::optional<nlohmann::json> custom_themes;
  std::optional<nlohmann::json> layout;
  std::optional<nlohmann::json> keybindings;
  std::optional<std::string> vorl_db_path;
  std::optional<double> ui_scale;
  std::optional<double> game_font_size;
  std::optional<nlohmann::json> custom_layouts;
  std::optional<nlohmann::json> player_colors;
  std::optional<bool> show_ansi_debug;
  std::optional<nlohmann::json> custom_titles;
  std::vector<std::string> disabled_plugins;
  std::optional<bool> log_enabled;
  std::optional<bool> log_auto_start;
  std::optional<std::string> log_format;
  std::optional<bool> log_timestamps;
  std::optional<bool> log_sent_commands;
  std::optional<std::string> log_folder;
  std::optional<std::string> game_font_family;
  std::optional<std::string> ui_font_family;
  std::optional<std::string> chat_font_family;
  std::optional<bool> keep_last_command;
  std::optional<bool> command_echo;
  std::optional<std::string> command_echo_color;
  std::optional<bool> panel_shadows;
  std::optional<std::string> game_site_url;
  std::optional<std::string> maker_site_url;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// From text (errors end with " at line L column C") or from a parsed value
// (the `newSettings` argument; errors without a position).
Result<AppSettings> parse_settings_json(std::string_view text);
Result<AppSettings> settings_from_json_value(const json::Node& value);

// All 30 keys in field order; the writer's mode decides pretty or compact.
void write_settings(json::Writer& out, const AppSettings& settings);
std::string settings_to_compact_json(const AppSettings& settings);

// The record in data_dir/"settings.json"; the default record when the file is
// missing or unusable. Never fails, reports nothing, changes no file.
AppSettings load_settings(const std::filesystem::path& data_dir);

// Creates the data folders and replaces "settings.json" with the record in the
// pretty form, through a temporary file. An existing settings.json that is not a
// usable record is first kept as "settings.json.invalid" (then "-2", "-3" ...,
// never replacing an earlier one), so what the player had is never lost. Errors: "Failed to create profiles directory: {}",
// "Failed to create plugins directory: {}", "Failed to write settings: {}".
Status write_settings_file(const std::filesystem::path& data_dir, const AppSettings& settings);

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kUnusableSettingsFileName = "settings.json.invalid";

}  // namespace korvath
