#include "app/app_settings.h"

#include <system_error>

#include "app/data_dirs.h"
#include "json/record_text.h"
#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/fields.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

Result<std::vector<std::string>> read_string_list(const json::Node& n) {
  return json::read_list<std::string>(n, json::read_string);
}

void write_optional(json::Writer& w, const std::optional<std::string>& v) { w.optional_string(v); }

void write_optional(json::Writer& w, const std::optional<bool>& v) {
  if (v) w.boolean(*v);
  else w.null();
}

void write_optional(json::Writer& w, const std::optional<double>& v) {
  if (v) w.number(*v);
  else w.null();
}

void write_optional(json::Writer& w, const std::optional<nlohmann::json>& v) {
  if (v) w.free_form(*v);
  else w.null();
}

// The unusable file goes aside before the first write replaces it. Anything
// but a regular file (a folder of that name) is left for the write to refuse.
Status keep_unusable_settings_file(const fs::path& data_dir) {
  fs::path path = data_dir / kSettingsFileName;
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec))) return {};
  Result<std::string> text = read_utf8_file(path);
  if (text.ok() && parse_settings_json(*text).ok()) return {};
  Result<fs::path> aside = move_aside(path, data_dir / kUnusableSettingsFileName);
  if (!aside.ok()) return std::move(aside).take_error();
  return {};
}

}  // namespace

Result<AppSettings> settings_from_json_value(const json::Node& value) {
  using json::optional_field;
  AppSettings s;
  const json::Field fields[] = {
      optional_field("last_profile_id", &s.last_profile_id, json::read_uuid).in_array(true),
      json::field("inter_command_delay_ms", &s.inter_command_delay_ms, json::read_u64),
      json::field("speedwalk_delay_ms", &s.speedwalk_delay_ms, json::read_u64),
      optional_field("theme", &s.theme, json::read_string),
      optional_field("custom_themes", &s.custom_themes, json::read_free_form),
      optional_field("layout", &s.layout, json::read_free_form),
      optional_field("keybindings", &s.keybindings, json::read_free_form),
      optional_field("vorl_db_path", &s.vorl_db_path, json::read_string),
      optional_field("ui_scale", &s.ui_scale, json::read_f64),
      optional_field("game_font_size", &s.game_font_size, json::read_f64),
      optional_field("custom_layouts", &s.custom_layouts, json::read_free_form),
      optional_field("player_colors", &s.player_colors, json::read_free_form),
      optional_field("show_ansi_debug", &s.show_ansi_debug, json::read_bool),
      optional_field("custom_titles", &s.custom_titles, json::read_free_form),
      json::defaulted_field("disabled_plugins", &s.disabled_plugins, read_string_list,
                            std::vector<std::string>{}),
      optional_field("log_enabled", &s.log_enabled, json::read_bool),
      optional_field("log_auto_start", &s.log_auto_start, json::read_bool),
      optional_field("log_format", &s.log_format, json::read_string),
      optional_field("log_timestamps", &s.log_timestamps, json::read_bool),
      optional_field("log_sent_commands", &s.log_sent_commands, json::read_bool),
      optional_field("log_folder", &s.log_folder, json::read_string),
      optional_field("game_font_family", &s.game_font_family, json::read_string),
      optional_field("ui_font_family", &s.ui_font_family, json::read_string),
      optional_field("chat_font_family", &s.chat_font_family, json::read_string),
      optional_field("keep_last_command", &s.keep_last_command, json::read_bool),
      optional_field("command_echo", &s.command_echo, json::read_bool),
      optional_field("command_echo_color", &s.command_echo_color, json::read_string),
      optional_field("panel_shadows", &s.panel_shadows, json::read_bool),
  };
  KORVATH_CHECK(json::read_record(value, "AppSettings", "struct AppSettings with 28 elements", fields));
  return s;
}

Result<AppSettings> parse_settings_json(std::string_view text) {
  return read_record_text<AppSettings>(text, settings_from_json_value);
}

void write_settings(json::Writer& w, const AppSettings& s) {
  w.begin_object();
  w.key("last_profile_id");
  if (s.last_profile_id) w.string(s.last_profile_id->to_string());
  else w.null();
  w.key("inter_command_delay_ms");
  w.unsigned_integer(s.inter_command_delay_ms);
  w.key("speedwalk_delay_ms");
  w.unsigned_integer(s.speedwalk_delay_ms);
  w.key("theme");
  write_optional(w, s.theme);
  w.key("custom_themes");
  write_optional(w, s.custom_themes);
  w.key("layout");
  write_optional(w, s.layout);
  w.key("keybindings");
  write_optional(w, s.keybindings);
  w.key("vorl_db_path");
  write_optional(w, s.vorl_db_path);
  w.key("ui_scale");
  write_optional(w, s.ui_scale);
  w.key("game_font_size");
  write_optional(w, s.game_font_size);
  w.key("custom_layouts");
  write_optional(w, s.custom_layouts);
  w.key("player_colors");
  write_optional(w, s.player_colors);
  w.key("show_ansi_debug");
  write_optional(w, s.show_ansi_debug);
  w.key("custom_titles");
  write_optional(w, s.custom_titles);
  w.key("disabled_plugins");
  w.begin_array();
  for (const std::string& id : s.disabled_plugins) w.string(id);
  w.end_array();
  w.key("log_enabled");
  write_optional(w, s.log_enabled);
  w.key("log_auto_start");
  write_optional(w, s.log_auto_start);
  w.key("log_format");
  write_optional(w, s.log_format);
  w.key("log_timestamps");
  write_optional(w, s.log_timestamps);
  w.key("log_sent_commands");
  write_optional(w, s.log_sent_commands);
  w.key("log_folder");
  write_optional(w, s.log_folder);
  w.key("game_font_family");
  write_optional(w, s.game_font_family);
  w.key("ui_font_family");
  write_optional(w, s.ui_font_family);
  w.key("chat_font_family");
  write_optional(w, s.chat_font_family);
  w.key("keep_last_command");
  write_optional(w, s.keep_last_command);
  w.key("command_echo");
  write_optional(w, s.command_echo);
  w.key("command_echo_color");
  write_optional(w, s.command_echo_color);
  w.key("panel_shadows");
  write_optional(w, s.panel_shadows);
  w.end_object();
}

std::string settings_to_compact_json(const AppSettings& settings) {
  json::Writer w(false);
  write_settings(w, settings);
  return w.take();
}

AppSettings load_settings(const fs::path& data_dir) {
  fs::path path = data_dir / kSettingsFileName;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return AppSettings{};
  Result<std::string> text = read_utf8_file(path);
  if (!text.ok()) return AppSettings{};
  Result<AppSettings> settings = parse_settings_json(*text);
  if (!settings.ok()) return AppSettings{};
  return std::move(settings).value();
}

Status write_settings_file(const fs::path& data_dir, const AppSettings& settings) {
  KORVATH_CHECK(ensure_data_dirs(data_dir));
  json::Writer w(true);
  write_settings(w, settings);
  Status kept = keep_unusable_settings_file(data_dir);
  if (!kept.ok()) return make_error("Failed to write settings: " + kept.error());
  Status written = write_file_atomically(data_dir / kSettingsFileName, w.text());
  if (!written.ok()) return make_error("Failed to write settings: " + written.error());
  return {};
}

}  // namespace korvath
