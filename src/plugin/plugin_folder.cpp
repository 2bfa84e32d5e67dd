/*
 * Judges names by their bytes alone, without looking at the disk; only read_utf8_text opens a
 * file.
 */
#include "plugin/plugin_folder.h"

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "base/utf8.h"

namespace korvath {

std::filesystem::path plugins_dir(const std::filesystem::path& data_dir) { return data_dir / "plugins"; }

bool is_storage_file(std::string_view name) {
  if (name == kStorageFileName || is_temporary_of(name, kStorageFileName)) return true;
  if (!name.starts_with(kUnparsableStorageName)) return false;
  // What follows the fixed prefix decides: nothing or "-2" is a kept store, while "-", "2" and
  // "-2a" are not.
  std::string_view number = name.substr(kUnparsableStorageName.size());
  if (number.empty()) return true;
  if (!number.starts_with('-') || number.size() == 1) return false;
  number.remove_prefix(1);
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

bool has_control_char(std::string_view text) {
  for (char c : text) {
    // Without the cast, bytes of 0x80 and up are negative where char is signed, and every
    // non-ASCII name would count as holding control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool is_valid_plugin_id(std::string_view id) {
  if (id.empty() || id == "." || id.find("..") != std::string_view::npos) return false;
  if (id.find_first_of("/\\:") != std::string_view::npos) return false;
  return !has_control_char(id);
}

bool has_utf8_name(const std::filesystem::path& path) {
  return !invalid_utf8_at(path.filename().native()).has_value();
}

Result<std::string> read_utf8_text(const std::filesystem::path& path) {
  KORVATH_TRY(std::string bytes, read_file_bytes(path));
  // Tests whether a bad position was found, not its value, so a fault at byte 0 counts too.
  if (invalid_utf8_at(bytes)) return make_error("stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace korvath
