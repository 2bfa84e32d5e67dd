#include "plugin/plugin_storage.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "json/reader.h"
#include "json/record_text.h"
#include "json/writer.h"
#include "plugin/plugin_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

fs::path storage_path(const fs::path& data_dir, std::string_view plugin_id) {
  return plugins_dir(data_dir) / plugin_id / kStorageFileName;
}

// The stored object; nullopt when there is no storage file.
Result<std::optional<nlohmann::json>> load_store(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::optional<nlohmann::json>{};
  Result<std::string> text = read_utf8_text(path);
  if (!text.ok()) return make_error("Failed to read storage: " + text.error());
  Result<json::Node> node = json::parse_any(*text);
  if (!node.ok()) return make_error("Failed to parse storage: " + node.error());
  if (!node->is_object()) {
    return make_error("Failed to parse storage: invalid type: " + json::describe(*node) + ", expected a map" +
                      value_end_position(*text));
  }
  return std::optional<nlohmann::json>{json::to_free_form(*node)};
}

Status save_store(const fs::path& path, const nlohmann::json& store) {
  json::Writer w(true);
  w.free_form(store);
  Status written = write_file_atomically(path, w.text());
  if (!written.ok()) return make_error("Failed to write storage: " + written.error());
  return {};
}

}  // namespace

Result<nlohmann::json> read_storage_value(const fs::path& data_dir, std::string_view plugin_id,
                                          std::string_view key) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  KORVATH_TRY(std::optional<nlohmann::json> store, load_store(storage_path(data_dir, plugin_id)));
  if (!store) return nlohmann::json(nullptr);
  auto found = store->find(std::string(key));
  if (found == store->end()) return nlohmann::json(nullptr);
  return *found;
}

Status write_storage_value(const fs::path& data_dir, std::string_view plugin_id, std::string_view key,
                           nlohmann::json value) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  const fs::path path = storage_path(data_dir, plugin_id);
  KORVATH_TRY(std::optional<nlohmann::json> store, load_store(path));
  if (!store) store = nlohmann::json::object();
  (*store)[std::string(key)] = std::move(value);
  return save_store(path, *store);
}

Status delete_storage_value(const fs::path& data_dir, std::string_view plugin_id, std::string_view key) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  const fs::path path = storage_path(data_dir, plugin_id);
  KORVATH_TRY(std::optional<nlohmann::json> store, load_store(path));
  if (!store) return {};
  store->erase(std::string(key));
  return save_store(path, *store);
}

}  // namespace korvath
