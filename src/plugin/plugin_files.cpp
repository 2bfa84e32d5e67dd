/*
 * Decides which file inside a plugin's folder may be read, from either a name or a directory
 * entry. A name is checked as text, then it and the folder are resolved and compared; an entry is
 * resolved only if it is a link, and its link count is checked too. Both ways end in
 * path_is_within, which never touches the disk, so its arguments must be resolved first.
 */
#include "plugin/plugin_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "json/writer.h"
#include "plugin/plugin_folder.h"

namespace korvath {

namespace fs = std::filesystem;

bool path_is_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // A trailing separator of the folder shows as an empty last component.
    if (f->empty() && std::next(f) == folder.end()) return true;
    // A path that runs out first lies above the folder: "/d" against "/d/p" gives false. The end
    // test must come before the dereference.
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

namespace {

// The resolved target of a link that leads to a file inside the folder; nothing
// for one that leads to a folder; an error text for one leading nowhere or out.
Result<std::optional<fs::path>> link_target_in_folder(const fs::path& link, const fs::path& real_folder) {
  std::error_code ec;
  // Follows the whole chain of links, so a link to a link is judged by where it finally ends.
  const fs::path target = fs::canonical(link, ec);
  if (ec) return make_error("a link that leads nowhere");
  if (!path_is_within(target, real_folder)) return make_error("a link to " + target.string() + ", outside the folder");
  if (!fs::is_regular_file(target, ec)) return std::optional<fs::path>();
  return std::optional<fs::path>(target);
}

}  // namespace

Result<std::optional<fs::path>> file_to_read(const fs::directory_entry& entry, const fs::path& real_folder) {
  std::error_code ec;
  std::optional<fs::path> file;
  // Links must be tested first: is_regular_file follows them, so a link to an outside file would
  // pass as a plain file and miss the folder check.
  if (entry.is_symlink(ec)) {
    KORVATH_TRY(file, link_target_in_folder(entry.path(), real_folder));
  } else if (entry.is_regular_file(ec)) {
    file = entry.path();
  }
  if (!file) return file;
  struct stat info {};
  // A file that can't be examined, such as one just deleted, counts as nothing to read, not as an
  // error.
  if (::stat(file->c_str(), &info) != 0) return std::optional<fs::path>();
  if (info.st_nlink > 1) {
    return make_error("a file with " + std::to_string(info.st_nlink) + " links, which may lie outside the folder");
  }
  return file;
}

std::optional<fs::path> file_in_folder(const fs::directory_entry& entry, const fs::path& real_folder,
                                       std::string_view doing, std::ostream& diagnostics) {
  Result<std::optional<fs::path>> file = file_to_read(entry, real_folder);
  // May itself be empty, for a folder say, so callers can't tell an ignored entry from a refused
  // one.
  if (file.ok()) return *file;
  diagnostics << "[plugin] " << doing << ": skipped " << json::quote(entry.path().filename().string()) << ", "
              << file.error() << std::endl;
  return std::nullopt;
}

Result<std::string> read_plugin_file(const fs::path& data_dir, std::string_view plugin_id,
                                     std::string_view file_name) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  if (file_name.find("..") != std::string_view::npos || has_control_char(file_name)) {
    return make_error("Invalid file name");
  }
  const fs::path plugin_dir = plugins_dir(data_dir) / plugin_id;
  const fs::path file = plugin_dir / file_name;  // an absolute name replaces the folder

  std::error_code ec;
  const fs::path real_dir = fs::canonical(plugin_dir, ec);
  if (ec) return make_error("Plugin directory not found: " + ec.message());
  const fs::path real_file = fs::canonical(file, ec);
  if (ec) return make_error("File not found: " + ec.message());
  // Catches what the text check lets through: the name "/etc/hosts" replaces the folder in the
  // join, and a link may resolve elsewhere.
  if (!path_is_within(real_file, real_dir)) return make_error("Path traversal detected");

  Result<std::string> text = read_utf8_text(real_file);
  if (!text.ok()) return make_error("Failed to read file: " + text.error());
  return std::move(text).value();
}

}  // namespace korvath
