#include "app/profile.h"

#include <system_error>

#include "app/data_dirs.h"
#include "json/record_text.h"
#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/fields.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

template <class T, class ReadElement>
auto list_reader(ReadElement read_element) {
  return [read_element](const json::Node& n) { return json::read_list<T>(n, read_element); };
}

template <class T, class WriteElement>
void write_list(json::Writer& w, const std::vector<T>& items, WriteElement write_element) {
  w.begin_array();
  for (const T& item : items) write_element(w, item);
  w.end_array();
}

}  // namespace

Result<Profile> profile_from_json_value(const json::Node& value) {
  Profile p;
  const json::Field fields[] = {
      json::field("id", &p.id, json::read_uuid),
      json::field("name", &p.name, json::read_string),
      json::field("host", &p.host, json::read_string),
      json::field("port", &p.port, json::read_u16),
      json::field("auto_connect", &p.auto_connect, json::read_bool),
      json::defaulted_field("auto_login", &p.auto_login, json::read_bool, false),
      json::optional_field("character_name", &p.character_name, json::read_string),
      json::optional_field("default_layout_id", &p.default_layout_id, json::read_string),
      json::field("inter_command_delay_ms", &p.inter_command_delay_ms, json::read_u64),
      json::field("triggers", &p.triggers, list_reader<Trigger>(read_trigger)),
      json::field("aliases", &p.aliases, list_reader<Alias>(read_alias)),
      json::field("timers", &p.timers, list_reader<Timer>(read_timer)),
      json::field("vitals_triggers", &p.vitals_triggers, list_reader<VitalsTrigger>(read_vitals_trigger)),
  };
  KORVATH_CHECK(json::read_record(value, "Profile", "struct Profile with 13 elements", fields));
  return p;
}

Result<Profile> parse_profile_json(std::string_view text) {
  return read_record_text<Profile>(text, profile_from_json_value);
}

void write_profile(json::Writer& w, const Profile& p) {
  w.begin_object();
  w.key("id");
  w.string(p.id.to_string());
  w.key("name");
  w.string(p.name);
  w.key("host");
  w.string(p.host);
  w.key("port");
  w.unsigned_integer(p.port);
  w.key("auto_connect");
  w.boolean(p.auto_connect);
  w.key("auto_login");
  w.boolean(p.auto_login);
  w.key("character_name");
  w.optional_string(p.character_name);
  w.key("default_layout_id");
  w.optional_string(p.default_layout_id);
  w.key("inter_command_delay_ms");
  w.unsigned_integer(p.inter_command_delay_ms);
  w.key("triggers");
  write_list(w, p.triggers, write_trigger);
  w.key("aliases");
  write_list(w, p.aliases, write_alias);
  w.key("timers");
  write_list(w, p.timers, write_timer);
  w.key("vitals_triggers");
  write_list(w, p.vitals_triggers, write_vitals_trigger);
  w.end_object();
}

std::string profile_to_compact_json(const Profile& profile) {
  json::Writer w(false);
  write_profile(w, profile);
  return w.take();
}

std::string profile_summaries_to_json(const std::vector<ProfileSummary>& summaries) {
  json::Writer w(false);
  w.begin_array();
  for (const ProfileSummary& s : summaries) {
    w.begin_object();
    w.key("id");
    w.string(s.id.to_string());
    w.key("name");
    w.string(s.name);
    w.key("host");
    w.string(s.host);
    w.key("port");
    w.unsigned_integer(s.port);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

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
    summaries.push_back({profile->id, std::move(profile->name), std::move(profile->host), profile->port});
  }
  return summaries;
}

Status write_profile_file(const fs::path& data_dir, const Profile& profile) {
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
  if (ec || !fs::exists(status)) return make_error("Profile not found");
  fs::remove(path, ec);
  if (ec) return make_error("Failed to delete profile: " + ec.message());
  return {};
}

}  // namespace korvath
