#include "plugin/plugin_storage.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/utf8.h"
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

// What the storage file holds: nothing, a store, or bytes that are no store.
struct StoreFile {
  std::optional<nlohmann::json> store;   // the stored object, when the file parses
  std::optional<std::string> unparsable;  // the reader's description, when it does not
  bool not_text = false;                  // the bytes are not UTF-8 text at all

  // What a read answers for a file that is no store.
  std::string read_error() const {
    return (not_text ? "Failed to read storage: " : "Failed to parse storage: ") + *unparsable;
  }
};

// Errors only for a file that cannot be read; bytes that are not UTF-8 text are a file
// that does not parse.
Result<StoreFile> load_store(const fs::path& path, const PluginFileOps& ops) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return StoreFile{};
  Result<std::string> text = ops.read_file(path);
  if (!text.ok()) return make_error("Failed to read storage: " + text.error());
  if (invalid_utf8_at(*text)) return StoreFile{std::nullopt, "stream did not contain valid UTF-8", true};
  Result<json::Node> node = json::parse_any(*text);
  if (!node.ok()) return StoreFile{std::nullopt, node.error()};
  if (!node->is_object()) {
    return StoreFile{std::nullopt,
                     "invalid type: " + json::describe(*node) + ", expected a map" + value_end_position(*text)};
  }
  return StoreFile{json::to_free_form(*node), std::nullopt};
}

// The store a write starts from: an unparsable file goes aside first, so that the
// write never destroys what the player had.
Result<std::optional<nlohmann::json>> store_to_change(const fs::path& path, std::string_view plugin_id,
                                                      const PluginFileOps& ops, std::ostream& diagnostics) {
  KORVATH_TRY(StoreFile file, load_store(path, ops));
  if (!file.unparsable) return std::move(file.store);
  Status aside = rotate_aside(path, path.parent_path() / kUnparsableStorageName, kKeptUnparsableStores);
  if (!aside.ok()) return make_error("Failed to write storage: cannot keep the unparsable store aside: " + aside.error());
  diagnostics << "[plugin] storage of " << plugin_id << " did not parse (" << *file.unparsable << "); kept as "
              << kUnparsableStorageName << ", a new store is written" << std::endl;
  return std::optional<nlohmann::json>{};
}

// Levels of lists and objects in the value: 0 for a scalar.
int nesting_depth(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const nlohmann::json& item : value) deepest = std::max(deepest, nesting_depth(item));
  return deepest + 1;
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
                                          std::string_view key, const PluginFileOps& ops) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  KORVATH_TRY(StoreFile file, load_store(storage_path(data_dir, plugin_id), ops));
  if (file.unparsable) return make_error(file.read_error());
  if (!file.store) return nlohmann::json(nullptr);
  auto found = file.store->find(std::string(key));
  if (found == file.store->end()) return nlohmann::json(nullptr);
  return *found;
}

Status write_storage_value(const fs::path& data_dir, std::string_view plugin_id, std::string_view key,
                           nlohmann::json value, const PluginFileOps& ops, std::ostream& diagnostics) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  if (nesting_depth(value) > kMaxStoredValueDepth) {
    return make_error("Value is nested too deeply to store: at most " + std::to_string(kMaxStoredValueDepth) +
                      " levels of lists and objects");
  }
  const fs::path path = storage_path(data_dir, plugin_id);
  KORVATH_TRY(std::optional<nlohmann::json> store, store_to_change(path, plugin_id, ops, diagnostics));
  if (!store) store = nlohmann::json::object();
  (*store)[std::string(key)] = std::move(value);
  return save_store(path, *store);
}

Status delete_storage_value(const fs::path& data_dir, std::string_view plugin_id, std::string_view key,
                            const PluginFileOps& ops, std::ostream& diagnostics) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  const fs::path path = storage_path(data_dir, plugin_id);
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  KORVATH_TRY(std::optional<nlohmann::json> store, store_to_change(path, plugin_id, ops, diagnostics));
  if (!store) store = nlohmann::json::object();
  store->erase(std::string(key));
  return save_store(path, *store);
}

}  // namespace korvath
