/*
 * Converts the global settings to and from JSON and keeps them in a file. One table drives both
 * directions. Loading answers every failure with the default record, so a later save could wipe
 * out a file that merely failed to parse; saving therefore moves such a file aside before it
 * writes.
 */
#include "app/app_settings.h"

#include <system_error>

#include "app/data_dirs.h"
#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/fields.h"
#include "json/record_text.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

const json::RecordCodec<AppSettings>& settings_table() {
  using json::member;
  using json::optional_member;
  using S = AppSettings;
  // A field missing from this table is neither read nor written. The two delays are required, so a
  // file lacking one is unusable as a whole, while disabled_plugins falls back to an empty list.
  static const json::RecordCodec<AppSettings> table("AppSettings", {
      optional_member("last_profile_id", &S::last_profile_id).in_array(true),
      member("inter_command_delay_ms", &S::inter_command_delay_ms),
      member("speedwalk_delay_ms", &S::speedwalk_delay_ms),
      optional_member("theme", &S::theme),
      optional_member("custom_themes", &S::custom_themes),
      optional_member("layout", &S::layout),
      optional_member("keybindings", &S::keybindings),
      optional_member("vorl_db_path", &S::vorl_db_path),
      optional_member("ui_scale", &S::ui_scale),
      optional_member("game_font_size", &S::game_font_size),
      optional_member("custom_layouts", &S::custom_layouts),
      optional_member("player_colors", &S::player_colors),
      optional_member("show_ansi_debug", &S::show_ansi_debug),
      optional_member("custom_titles", &S::custom_titles),
      json::defaulted_member("disabled_plugins", &S::disabled_plugins, {}),
      optional_member("log_enabled", &S::log_enabled),
      optional_member("log_auto_start", &S::log_auto_start),
      optional_member("log_format", &S::log_format),
      optional_member("log_timestamps", &S::log_timestamps),
      optional_member("log_sent_commands", &S::log_sent_commands),
      optional_member("log_folder", &S::log_folder),
      optional_member("game_font_family", &S::game_font_family),
      optional_member("ui_font_family", &S::ui_font_family),
      optional_member("chat_font_family", &S::chat_font_family),
      optional_member("keep_last_command", &S::keep_last_command),
      optional_member("command_echo", &S::command_echo),
      optional_member("command_echo_color", &S::command_echo_color),
      optional_member("panel_shadows", &S::panel_shadows),
      optional_member("game_site_url", &S::game_site_url),
      optional_member("maker_site_url", &S::maker_site_url),
  });
  return table;
}

// The unusable file goes aside before the first write replaces it. Anything
// but a regular file (a folder of that name) is left for the write to refuse.
Status keep_unusable_settings_file(const fs::path& data_dir) {
  fs::path path = data_dir / kSettingsFileName;
  std::error_code ec;
  // A missing file also leaves here with success, as its status is not that of a regular file.
  // Passing ec keeps the status call from throwing.
  if (!fs::is_regular_file(fs::status(path, ec))) return {};
  Result<std::string> text = read_utf8_file(path);
  // Uses the same reader and parser as load_settings, so a file that loads is left in place and
  // one whose content is rejected there is moved.
  if (text.ok() && parse_settings_json(*text).ok()) return {};
  Result<fs::path> aside = move_aside(path, data_dir / kUnusableSettingsFileName);
  if (!aside.ok()) return std::move(aside).take_error();
  return {};
}

}  // namespace

Result<AppSettings> settings_from_json_value(const json::Node& value) { return settings_table().read(value); }

Result<AppSettings> parse_settings_json(std::string_view text) {
  return read_record_text<AppSettings>(text, settings_from_json_value);
}

void write_settings(json::Writer& w, const AppSettings& s) { settings_table().write(w, s); }

std::string settings_to_compact_json(const AppSettings& settings) {
  json::Writer w(false);
  write_settings(w, settings);
  return w.take();
}

AppSettings load_settings(const fs::path& data_dir) {
  fs::path path = data_dir / kSettingsFileName;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // A file that can't be examined is treated like a missing one.
  if (ec || !fs::exists(status)) return AppSettings{};
  Result<std::string> text = read_utf8_file(path);
  if (!text.ok()) return AppSettings{};
  Result<AppSettings> settings = parse_settings_json(*text);
  if (!settings.ok()) return AppSettings{};
  return std::move(settings).value();
}

Status write_settings_file(const fs::path& data_dir, const AppSettings& settings) {
  // Folder errors are returned as they are; only the failures below get the "Failed to write
  // settings" prefix.
  KORVATH_CHECK(ensure_data_dirs(data_dir));
  json::Writer w(true);
  write_settings(w, settings);
  Status kept = keep_unusable_settings_file(data_dir);
  // Stops before the write when the unusable file could not be moved, since writing now would
  // replace the only copy of it.
  if (!kept.ok()) return make_error("Failed to write settings: " + kept.error());
  // Must come after the move above, which would otherwise find the new record instead of the
  // player's old file.
  Status written = write_file_atomically(data_dir / kSettingsFileName, w.text());
  if (!written.ok()) return make_error("Failed to write settings: " + written.error());
  return {};
}

}  // namespace korvath
