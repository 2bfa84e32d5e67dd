/*
 * Holds the fixed command table, decodes the arguments of a call, and keeps the installed
 * handlers. The Args accessors hand a JSON reader to decode, which finds the value through lookup
 * and words any failure through fail, so errors share one form. The registry checks each new
 * handler against the table before storing it under its name; find then answers null for a name
 * that has no handler, even if the table lists it.
 */
#include "app/commands.h"

#include <algorithm>
#include <stdexcept>

#include "json/fields.h"

namespace korvath {

namespace {
constexpr RunsOn M = RunsOn::Main;
constexpr RunsOn T = RunsOn::Task;
}  // namespace

const std::array<CommandSpec, 73>& command_table() {
  // Static storage keeps the returned reference valid for the whole program. The array size must
  // follow the list: one entry too many does not compile, while one too few leaves a trailing
  // entry with an empty name and RunsOn::Main.
  static constexpr std::array<CommandSpec, 73> table{{
      {"get_settings", T}, {"save_settings", T}, {"get_profiles", T}, {"get_profile", T},
      {"save_profile", T}, {"delete_profile", T}, {"load_profile", T}, {"export_settings", T},
      {"import_settings", T}, {"wipe_all_local_data", T}, {"connect", T}, {"disconnect", T},
      {"resend_gmcp_registration", T}, {"preview_alias", M}, {"send_command", T}, {"speedwalk", T},
      {"speedwalk_path", T}, {"speedwalk_cancel_cmd", T}, {"evaluate_simulated_vitals", T},
      {"get_running_timers", T}, {"get_vitals", T}, {"read_sound_file", T}, {"start_timer", T},
      {"stop_all_timers", T}, {"stop_timer", T}, {"get_installed_versions", T},
      {"get_plugin_file", T}, {"get_plugins", T}, {"install_community_plugin", T},
      {"install_plugin", T}, {"plugin_storage_delete", T}, {"plugin_storage_get", T},
      {"plugin_storage_set", T}, {"uninstall_plugin", T}, {"zip_plugin", T}, {"set_vorl_db_path", T},
      {"vorl_find_nearest_room", T}, {"vorl_find_path", T}, {"vorl_get_area", T},
      {"vorl_get_area_exits", T}, {"vorl_get_exits", T}, {"vorl_get_item_locations", T},
      {"vorl_get_map_image", T}, {"vorl_get_npc_items", T}, {"vorl_get_room_info", T},
      {"vorl_lookup_room", T}, {"vorl_lookup_room_prefix", T}, {"vorl_search_items", T},
      {"vorl_search_npcs", T}, {"vorl_search_rooms", T}, {"get_app_version", M},
      {"get_update_info", M}, {"get_system_fonts", M}, {"open_external_url", M},
      {"get_changelog", T}, {"log_start", T}, {"log_append", T}, {"log_stop", T},
      {"get_open_log", T}, {"pick_log_folder", T}, {"list_log_files", T}, {"read_log_file", T},
      {"delete_log_file", T}, {"store_password", T}, {"get_password", T}, {"delete_password", T},
      {"http_post_form", T},
      {"wiki_search", T}, {"wiki_fetch_page", T}, {"wiki_save_page", T},
      {"get_community_config", T}, {"check_patterns", T}, {"match_empty_line", T},
  }};
  return table;
}

bool keeps_call_order(std::string_view name) {
  static constexpr std::array<std::string_view, 7> ordered{
      "send_command", "speedwalk", "speedwalk_path", "speedwalk_cancel_cmd",
      "log_start",    "log_append", "log_stop"};
  return std::find(ordered.begin(), ordered.end(), name) != ordered.end();
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Args::Args(std::string command, json::Node args, bool bytes_payload)
    : command_(std::move(command)), args_(std::move(args)), bytes_payload_(bytes_payload) {}

// For example, http_post_form without its url gives "invalid args `url` for command
// `http_post_form`: command http_post_form missing required key url".
Error Args::fail(std::string_view key, std::string_view cause) const {
  return make_error("invalid args `" + std::string(key) + "` for command `" + command_ +
                    "`: " + std::string(cause));
}

// The returned pointer leads into args_, so it must not outlive this Args object.
Result<const json::Node*> Args::lookup(std::string_view key) const {
  if (bytes_payload_) {
    return fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  // Arguments that are not an object, such as the null of a call without any, count as a missing
  // key rather than as a type error.
  const json::Node* node = args_.is_object() ? args_.find(key) : nullptr;
  if (!node) return fail(key, "command " + command_ + " missing required key " + std::string(key));
  return node;
}

// The reader knows nothing of keys or commands; its error text becomes the cause inside fail's
// message. The template is defined here because only this source file's accessors use it.
template <class T, class Read>
Result<T> Args::decode(std::string_view key, Read read) const {
  KORVATH_TRY(const json::Node* node, lookup(key));
  Result<T> value = read(*node);
  if (!value.ok()) return fail(key, value.error());
  return value;
}

Result<std::string> Args::text(std::string_view key) const {
  return decode<std::string>(key, json::read_string);
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  // Only a missing key is answered here. A bytes payload goes on to decode, so that lookup rejects
  // it instead of it passing for an absent argument; a present null is left to read_optional.
  if (!bytes_payload_ && (!args_.is_object() || !args_.find(key))) {
    return std::optional<std::string>();
  }
  return decode<std::optional<std::string>>(key, [](const json::Node& n) {
    return json::read_optional<std::string>(n, json::read_string);
  });
}

Result<std::optional<uint64_t>> Args::optional_u64(std::string_view key) const {
  if (!bytes_payload_ && (!args_.is_object() || !args_.find(key))) return std::optional<uint64_t>();
  return decode<std::optional<uint64_t>>(key, [](const json::Node& n) {
    return json::read_optional<uint64_t>(n, json::read_u64);
  });
}

// Absent and null both end as false, but a present value of another type is still an error, not
// false.
Result<bool> Args::flag(std::string_view key) const {
  if (!bytes_payload_ && (!args_.is_object() || !args_.find(key))) return false;
  auto value = decode<std::optional<bool>>(key, [](const json::Node& n) {
    return json::read_optional<bool>(n, json::read_bool);
  });
  if (!value.ok()) return std::move(value).take_error();
  // Here value is a Result around an optional: the arrow reaches the optional, and value_or turns
  // its nullopt into false.
  return value->value_or(false);
}

Result<Uuid> Args::uuid(std::string_view key) const { return decode<Uuid>(key, json::read_uuid); }
Result<uint16_t> Args::u16(std::string_view key) const {
  return decode<uint16_t>(key, json::read_u16);
}
Result<int64_t> Args::i64(std::string_view key) const { return decode<int64_t>(key, json::read_i64); }
Result<double> Args::number(std::string_view key) const {
  return decode<double>(key, json::read_f64);
}

Result<std::vector<std::string>> Args::text_list(std::string_view key) const {
  return decode<std::vector<std::string>>(key, [](const json::Node& n) {
    return json::read_list<std::string>(n, json::read_string);
  });
}

// Returns pairs in the order the keys first appear, not sorted. One value that is not a string
// fails the whole map, and the error names the argument's key, not the inner one.
Result<std::vector<std::pair<std::string, std::string>>> Args::text_map(
    std::string_view key) const {
  using Map = std::vector<std::pair<std::string, std::string>>;
  return decode<Map>(key, [](const json::Node& n) -> Result<Map> {
    if (!n.is_object()) return make_error("invalid type: " + json::describe(n) + ", expected a map");
    Map out;
    for (const auto& [k, v] : n.members) {
      KORVATH_TRY(std::string value, json::read_string(v));
      // A repeated key keeps its last value, in the place of its first.
      bool replaced = false;
      // With members a=1, b=2, a=3 the third finds the entry of the first and overwrites it,
      // giving a=3, b=2.
      for (auto& entry : out) {
        if (entry.first == k) {
          entry.second = value;
          replaced = true;
        }
      }
      if (!replaced) out.emplace_back(k, std::move(value));
    }
    return out;
  });
}

// Answers a copy of the node, so the result stays valid after the Args object is gone. The key
// must still be present, though its value may be null.
Result<json::Node> Args::any(std::string_view key) const {
  return decode<json::Node>(key, [](const json::Node& n) -> Result<json::Node> { return n; });
}

namespace {
// An unknown name is a programming mistake in the setup code, hence an exception and not a Result.
const CommandSpec& spec_of(std::string_view name) {
  for (const auto& entry : command_table()) {
    if (entry.name == name) return entry;
  }
  throw std::logic_error("not a command: " + std::string(name));
}
}  // namespace

void CommandRegistry::add_main(std::string_view name, MainHandler handler) {
  if (spec_of(name).runs_on != RunsOn::Main) throw std::logic_error("not a main-thread command");
  // Just the callable that matches runs_on is filled; the other stays empty, and calling it would
  // throw std::bad_function_call. Callers must look at runs_on first.
  entries_[std::string(name)] = Entry{RunsOn::Main, std::move(handler), {}};
}

void CommandRegistry::add_task(std::string_view name, TaskHandler handler) {
  if (spec_of(name).runs_on != RunsOn::Task) throw std::logic_error("not a task command");
  entries_[std::string(name)] = Entry{RunsOn::Task, {}, std::move(handler)};
}

// The map's transparent comparator lets a string_view be looked up without building a std::string.
// The pointer stays valid while the registry lives and the entry is not removed; installing other
// names does not move it.
const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace korvath
