/*
 * Turns profiles into JSON and back, and keeps each in a file named by its id. One field table
 * serves both directions for a whole profile, and a smaller one writes the list entries. A load
 * goes from file text through the parser to the table; a save runs the table into text, then
 * replaces the file. Listing parses each file in full and keeps four fields.
 */
#include "app/profile.h"

#include <system_error>

#include "app/data_dirs.h"
#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/fields.h"
#include "json/record_text.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

// T is deduced from both function pointers, so pairing the reader of one rule type with the writer
// of another does not compile.
template <class T>
json::ValueCodec<std::vector<T>> rule_list(Result<T> (*read)(const json::Node&), void (*write)(json::Writer&, const T&)) {
  return json::list_codec(json::ValueCodec<T>{read, write});
}

// A field added to Profile must be added here too, or it is neither read nor saved. The table is
// built on first use, and C++ makes that happen once even when threads race.
const json::RecordCodec<Profile>& profile_table() {
  using json::member;
  static const json::RecordCodec<Profile> table("Profile", {
      member("id", &Profile::id),
      member("name", &Profile::name),
      member("host", &Profile::host),
      member("port", &Profile::port),
      member("auto_connect", &Profile::auto_connect),
      json::defaulted_member("auto_login", &Profile::auto_login, false),
      json::optional_member("character_name", &Profile::character_name),
      json::optional_member("default_layout_id", &Profile::default_layout_id),
      member("inter_command_delay_ms", &Profile::inter_command_delay_ms),
      member("triggers", &Profile::triggers, rule_list(read_trigger, write_trigger)),
      member("aliases", &Profile::aliases, rule_list(read_alias, write_alias)),
      member("timers", &Profile::timers, rule_list(read_timer, write_timer)),
      member("vitals_triggers", &Profile::vitals_triggers, rule_list(read_vitals_trigger, write_vitals_trigger)),
  });
  return table;
}

const json::RecordCodec<ProfileSummary>& summary_table() {
  static const json::RecordCodec<ProfileSummary> table("ProfileSummary", {
      json::member("id", &ProfileSummary::id),
      json::member("name", &ProfileSummary::name),
      json::member("host", &ProfileSummary::host),
      json::member("port", &ProfileSummary::port),
  });
  return table;
}

}  // namespace

Result<Profile> profile_from_json_value(const json::Node& value) { return profile_table().read(value); }

Result<Profile> parse_profile_json(std::string_view text) {
  return read_record_text<Profile>(text, profile_from_json_value);
}

void write_profile(json::Writer& w, const Profile& p) { profile_table().write(w, p); }

std::string profile_to_compact_json(const Profile& profile) {
  json::Writer w(false);
  write_profile(w, profile);
  return w.take();
}

std::string profile_summaries_to_json(const std::vector<ProfileSummary>& summaries) {
  json::Writer w(false);
  json::list_codec(summary_table().codec()).write(w, summaries);
  return w.take();
}

// The profile's name plays no part, so renaming a profile leaves its file where it is.
fs::path profile_file_path(const fs::path& data_dir, const Uuid& id) {
  return data_dir / "profiles" / (id.to_string() + ".json");
}

Result<Profile> read_profile_file(const fs::path& data_dir, const Uuid& id) {
  Result<std::string> text = read_utf8_file(profile_file_path(data_dir, id));
  if (!text.ok()) return make_error("Failed to read profile: " + text.error());
  Result<Profile> profile = parse_profile_json(*text);
  if (!profile.ok()) return make_error("Failed to parse profile: " + profile.error());
  return profile;
}

Result<std::vector<ProfileSummary>> list_profile_summaries(const fs::path& data_dir) {
  fs::path folder = data_dir / "profiles";
  std::vector<ProfileSummary> summaries;
  std::error_code ec;
  fs::file_status status = fs::status(folder, ec);
  // A folder whose status cannot be read counts as absent; one that exists but cannot be opened,
  // such as a plain file of that name, is an error below.
  if (ec || !fs::exists(status)) return summaries;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error("Failed to read profiles directory: " + ec.message());
  // An entry that cannot be read ends the listing; what was found is answered.
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    Result<std::string> text = read_utf8_file(it->path());
    if (!text.ok()) continue;
    Result<Profile> profile = parse_profile_json(*text);
    if (!profile.ok()) continue;
    // The id comes from the contents, not the file name, so a copied file adds a second entry with
    // the same id. Name and host can be moved out because the parsed profile is dropped here.
    summaries.push_back({profile->id, std::move(profile->name), std::move(profile->host), profile->port});
  }
  return summaries;
}

Status write_profile_file(const fs::path& data_dir, const Profile& profile) {
  // The folder must exist before the file is written into it; if this fails, the profile's file is
  // left alone.
  KORVATH_CHECK(ensure_data_dirs(data_dir));
  json::Writer w(true);
  write_profile(w, profile);
  Status written = write_file_atomically(profile_file_path(data_dir, profile.id), w.text());
  if (!written.ok()) return make_error("Failed to write profile: " + written.error());
  return {};
}

Status delete_profile_file(const fs::path& data_dir, const Uuid& id) {
  fs::path path = profile_file_path(data_dir, id);
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // Checked first because fs::remove reports a missing file by returning false with no error,
  // which would otherwise pass for a successful delete.
  if (ec || !fs::exists(status)) return make_error("Profile not found");
  fs::remove(path, ec);
  if (ec) return make_error("Failed to delete profile: " + ec.message());
  return {};
}

}  // namespace korvath
