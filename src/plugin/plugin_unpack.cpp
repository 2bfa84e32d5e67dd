/*
 * Writes the entries of a plugin zip into a fresh temporary folder and then looks there for the
 * manifest. Entries are taken one at a time: the name is checked, the data is read whole into
 * memory, and only then is the file created. The first error ends the work, and the local folder
 * object goes away with it. On success that object moves into the result, which keeps the files
 * alive as long as the caller holds it.
 */
#include "plugin/plugin_unpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "plugin/plugin_files.h"
#include "plugin/plugin_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// A name such as "C:x" has no leading slash, so the slash checks alone would let it through.
bool is_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Creates `target` (never through a link) and writes `bytes` into it.
Status write_new_file(const fs::path& target, std::string_view bytes) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_TRUNC lets a
  // later entry of the same name replace the earlier content.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return make_error("Failed to create file: " + os_error_text(errno));
  // Closes the descriptor on every return. The error text is built before the destructor runs, so
  // close() cannot disturb the errno it reports.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // One write may take only part of the bytes: if 6 of 10 are taken, the next round offers the
  // remaining 4. Empty data skips the loop and leaves an empty file.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error("Failed to write file: " + os_error_text(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Unpacks one entry's bytes at its name below `root`, or skips an entry that is no
// plain file.
Status unpack_entry(ZipReader& reader, const std::string& name, const fs::path& root) {
  // A skipped entry counts as success, so the unpacking goes on. Folder entries are not needed, as
  // the parents of each file are created below. The name must be checked before it is joined,
  // because joining an absolute path would discard `root`.
  if (name.ends_with('/') || !is_plain_entry_name(name) || !reader.entry_is_file()) return {};
  const fs::path target = (root / name).lexically_normal();
  if (!path_is_within(target, root) || target == root) return {};

  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return make_error("Failed to create dir: " + ec.message());
  ZipDataFault fault = ZipDataFault::Damaged;
  Result<std::string> bytes = reader.read_data(&fault);
  if (!bytes.ok()) {
    if (fault == ZipDataFault::TooLarge) return make_error("Plugin zip is too large: " + bytes.error());
    return make_error("Failed to write file: " + bytes.error());
  }
  return write_new_file(target, *bytes);
}

// The root when it holds "manifest.json", else the first folder directly inside
// that does.
std::optional<fs::path> find_plugin_dir(const fs::path& root) {
  std::error_code ec;
  // symlink_status looks at the name itself and follows no link. The walk below has no defined
  // order, so with several matching folders the listing decides which is first.
  if (fs::exists(fs::symlink_status(root / kManifestFileName, ec))) return root;
  fs::directory_iterator it(root, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (it->is_directory(item_ec) && fs::exists(fs::symlink_status(it->path() / kManifestFileName, item_ec))) {
      return it->path();
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_plain_entry_name(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || is_drive_prefix(name)) return false;
  // Two dots are refused anywhere, not just as a whole path component, so "a..b.js" is skipped
  // too.
  return name.find("..") == std::string_view::npos && !has_control_char(name);
}

Result<UnpackedPlugin> unpack_plugin_zip(std::string bytes, const fs::path& temp_root, const ZipLimits& limits) {
  TemporaryFolder folder = TemporaryFolder::named_in(temp_root, "korvath-install-");
  std::error_code ec;
  fs::create_directories(temp_root, ec);
  Status created = folder.create();
  if (!created.ok()) return make_error("Failed to create temp dir: " + created.error());

  Result<ZipReader> reader = ZipReader::open(std::move(bytes), limits);
  if (!reader.ok()) return make_error("Invalid zip file: " + reader.error());
  for (size_t seen = 1;; ++seen) {
    Result<std::optional<std::string>> name = reader->next_entry();
    // `seen` counts the calls, skipped entries included. With a limit of 2000, a failure on call
    // 2001 follows 2000 delivered entries and is reported as too large; an earlier failure is a
    // read error.
    if (!name.ok() && seen > limits.max_entries) return make_error("Plugin zip is too large: " + name.error());
    if (!name.ok()) return make_error("Zip read error: " + name.error());
    if (!*name) break;
    KORVATH_CHECK(unpack_entry(*reader, **name, folder.path()));
  }

  std::optional<fs::path> plugin_dir = find_plugin_dir(folder.path());
  if (!plugin_dir) return make_error("No manifest.json found in zip");
  // The folder must move into the result; left as a local it would go away on return, and the
  // plugin path would point at nothing.
  return UnpackedPlugin(std::move(folder), std::move(*plugin_dir));
}

}  // namespace korvath
