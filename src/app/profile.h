// Profile: one connection profile with its rule lists, stored one per file as
// data_dir/"profiles"/{id}.json; ProfileSummary, its entry in the profile list.
// Readers, writers and the four file operations; callers hold the AppState lock
// around the file operations. Stateless otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alias/alias.h"
#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"
#include "json/writer.h"
#include "timer/timer.h"
#include "trigger/trigger.h"
#include "vitals/vitals_trigger.h"

namespace korvath {

// Field order is the key order of every JSON form.
struct Profile {
  Uuid id;
  std::string name;
  std::string host;
  uint16_t port = 0;
  bool auto_connect = false;
  bool auto_login = false;
  std::optional<std::string> character_name;
  std::optional<std::string> default_layout_id;
  uint64_t inter_command_delay_ms = 0;
  std::vector<Trigger> triggers;
  std::vector<Alias> aliases;
  std::vector<Timer> timers;
  std::vector<VitalsTrigger> vitals_triggers;
};

struct ProfileSummary {
  Uuid id;
  std::string name;
  std::string host;
  uint16_t port = 0;
};

// From text (errors end with " at line L column C") or from a parsed value
// (the `profile` argument; errors without a position). One rule element that
// its own reader rejects rejects the whole profile.
Result<Profile> parse_profile_json(std::string_view text);
Result<Profile> profile_from_json_value(const json::Node& value);

// All 13 keys in field order; the writer's mode decides pretty or compact.
void write_profile(json::Writer& out, const Profile& profile);
std::string profile_to_compact_json(const Profile& profile);
// A compact array of {id, name, host, port}; "[]" when empty.
std::string profile_summaries_to_json(const std::vector<ProfileSummary>& summaries);

// data_dir/"profiles"/ + the id's canonical text + ".json".
std::filesystem::path profile_file_path(const std::filesystem::path& data_dir, const Uuid& id);

// "Failed to read profile: {}", "Failed to parse profile: {}". The id inside the
// file is answered as read, even when it differs from `id`.
Result<Profile> read_profile_file(const std::filesystem::path& data_dir, const Uuid& id);
// Every "*.json" file of the profiles folder that reads as a profile, in the
// listing's order; others are left out silently. No folder: an empty list.
// "Failed to read profiles directory: {}".
Result<std::vector<ProfileSummary>> list_profile_summaries(const std::filesystem::path& data_dir);
// Creates the data folders and replaces the profile's file through a temporary
// file. The ensure_data_dirs texts, "Failed to write profile: {}".
Status write_profile_file(const std::filesystem::path& data_dir, const Profile& profile);
// "Profile not found", "Failed to delete profile: {}".
Status delete_profile_file(const std::filesystem::path& data_dir, const Uuid& id);

}  // namespace korvath
