/*
 * Exports the data folder's settings, profiles and plugin stores to a zip archive, imports such an
 * archive, and wipes the application's folders. An import runs in stages: the archive is read and
 * filtered by entry name, the files are staged beside their targets and flushed to disk, and then
 * they are renamed into place in batches under locks. A failure before the renames leaves the old
 * files as they were; a failure during them keeps the files already placed. A wipe checks each
 * folder before emptying it, logs what it cannot remove and then restarts the program.
 */
#include "app/data_transfer.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "base/atomic_file.h"
#include "base/control_chars.h"
#include "base/product.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "base/zip.h"
#include "json/writer.h"
#include "plugin/plugin_folder.h"
#include "services/blocking_work.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// ---- export ----

struct ExportEntry {
  std::string name;  // the entry name in the archive
  fs::path file;
};

bool is_utf8_name(const fs::path& p) { return !invalid_utf8_at(p.filename().native()).has_value(); }

// The files to export in archive order; folders that do not exist or cannot be
// listed contribute nothing.
std::vector<ExportEntry> export_entries(const fs::path& data_dir) {
  std::vector<ExportEntry> entries;
  std::error_code ec;
  if (fs::exists(data_dir / kSettingsFileName, ec)) {
    entries.push_back({std::string(kSettingsFileName), data_dir / kSettingsFileName});
  }
  // An error while listing ends the loop and keeps the entries found so far. The separate item_ec
  // keeps a failed check of one item from ending it.
  for (fs::directory_iterator it(data_dir / "profiles", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (!it->is_regular_file(item_ec) || !is_utf8_name(it->path())) continue;
    entries.push_back({"profiles/" + it->path().filename().string(), it->path()});
  }
  ec.clear();
  for (fs::directory_iterator it(data_dir / "plugins", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    fs::path storage = it->path() / "storage.json";
    // Needs a folder that directly holds a regular storage.json; other plugin files are not
    // exported. The folder's name must be UTF-8, as it becomes part of the entry name.
    if (!it->is_directory(item_ec) || !fs::is_regular_file(storage, item_ec) || !is_utf8_name(it->path())) {
      continue;
    }
    entries.push_back({"plugins/" + it->path().filename().string() + "/storage.json", storage});
  }
  return entries;
}

// ---- import ----

bool is_accepted_name(std::string_view name) {
  // Looks at just the start and end of a name, so "profiles/../x" passes here and is stopped by
  // stays_inside; an entry needs both checks.
  return name == kSettingsFileName || name.starts_with("profiles/") ||
         (name.starts_with("plugins/") && name.ends_with("/storage.json"));
}

// Whether the name stays inside the data folder: not absolute, no drive, no
// ".." component, with "/" and "\" both separating components.
bool stays_inside(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  // For "profiles/../x" the components are 0 to 8, "profiles", then 9 to 11, "..", which refuses
  // the name. Whole components are compared, so "a..b" passes. The <= lets start equal the size,
  // which gives an empty last component after a trailing separator.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// A name that ends in "/" names a folder, never a file to write.
Status check_import_name(std::string_view name) {
  if (name.ends_with('/')) return make_error("Failed to create " + std::string(name) + ": " + os_error_text(EISDIR));
  return {};
}

Result<StagedFile> stage_imported_file(const fs::path& target, const ImportedFile& file) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);  // a failure shows in the write below
  // Staging beside an existing folder could succeed and the later rename then fail, so this is
  // refused before any file is replaced.
  if (fs::is_directory(target, ec)) return make_error("Failed to create " + file.name + ": " + os_error_text(EISDIR));
  Result<StagedFile> staged = StagedFile::write(target, file.bytes);
  if (!staged.ok()) return make_error("Failed to write " + file.name + ": " + staged.error());
  return staged;
}

Result<std::vector<ImportedFile>> read_accepted_entries(ZipReader& reader) {
  std::vector<ImportedFile> files;
  for (;;) {
    Result<std::optional<std::string>> next = reader.next_entry();
    if (!next.ok()) return make_error("Zip entry error: " + next.error());
    if (!*next) return files;
    std::string& name = **next;
    if (!is_accepted_name(name) || !stays_inside(name)) continue;
    KORVATH_CHECK(check_import_name(name));

    // Decides the wording of a failure: damaged data is reported as a failed write of this file,
    // other faults as an entry error.
    ZipDataFault fault = ZipDataFault::Damaged;
    Result<std::string> bytes = reader.read_data(&fault);
    if (!bytes.ok()) {
      if (fault == ZipDataFault::Damaged) return make_error("Failed to write " + name + ": " + bytes.error());
      return make_error("Zip entry error: " + bytes.error());
    }
    files.push_back({std::move(name), std::move(bytes).value()});
  }
}

// ---- wipe ----

fs::path folder_key(const fs::path& folder) {
  // Resolves links, so that two paths to one folder compare equal. A folder that cannot be
  // resolved, such as a missing one, keeps its given path.
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  return ec ? folder : canonical;
}

bool is_application_folder(const fs::path& real, const std::optional<fs::path>& home) {
  // The tests use the resolved path: a link that carries the application's name but leads
  // elsewhere is judged by its target. The home folder is refused even if it has that name.
  if (real.filename() != kAppIdentifier || real == real.root_path()) return false;
  return !home || real != folder_key(*home);
}

void empty_folder(const fs::path& folder, const std::optional<fs::path>& home, std::ostream& diagnostics) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return;
  fs::path real = folder_key(folder);
  if (!is_application_folder(real, home)) {
    diagnostics << "[wipe] refusing to empty " << folder.string() << ": not a folder of this application\n";
    return;
  }
  // Listed first, removed after, so removing never disturbs the listing.
  std::vector<fs::path> items;
  fs::directory_iterator it(real, ec);
  if (ec) {
    diagnostics << "[wipe] read_dir(" << folder.string() << ") failed: " << ec.message() << "\n";
    return;
  }
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) items.push_back(it->path());
  for (const fs::path& item : items) {
    std::error_code remove_ec;
    // remove_all looks at the item itself: a link is removed, its target left alone.
    fs::remove_all(item, remove_ec);
    if (remove_ec) diagnostics << "[wipe] could not remove " << item.string() << ": " << remove_ec.message() << "\n";
  }
}

// ---- commands ----

boost::asio::awaitable<Reply> export_settings(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string dest_path, args.text("destPath"));
  StateLock state = co_await env.state->lock();
  KORVATH_CO_CHECK(export_archive(state->data_dir, dest_path));
  co_return json::quote(dest_path);
}

// The folder locks of the plugins whose stores `files` replace, taken in name
// order, so that two imports never wait on each other in a circle.
boost::asio::awaitable<std::vector<KeyedFifoMutex::Guard>> lock_replaced_stores(KeyedFifoMutex& plugin_folders,
                                                                                const fs::path& data_dir,
                                                                                std::span<const StagedFile> files) {
  std::set<std::string> ids;
  for (const StagedFile& file : files) {
    // Normalised because stays_inside lets "." through: "plugins/a/./storage.json" writes the same
    // store as "plugins/a/storage.json" and must take the lock of "a". A storage.json deeper down
    // is not a plugin's store here and takes no lock.
    const fs::path target = file.target().lexically_normal();
    if (target.filename() == kStorageFileName && target.parent_path().parent_path() == plugins_dir(data_dir)) {
      ids.insert(target.parent_path().filename().string());
    }
  }
  std::vector<KeyedFifoMutex::Guard> held;
  for (const std::string& id : ids) {
    KeyedFifoMutex::Guard guard = co_await plugin_folders.lock(id);
    held.push_back(std::move(guard));
  }
  co_return held;
}

// Unpacked whole and written beside the old files off the runtime's workers and
// without the lock: the caps bound this step, and nothing waits on the state
// meanwhile. Only the renames take the lock, a batch at a time, so a typed command
// waits for one batch at most; a plugin store is put in place under that plugin's
// folder lock too, so it never falls inside a storage command's change.
boost::asio::awaitable<Reply> import_settings(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string zip_path, args.text("zipPath"));
  const fs::path data_dir = co_await data_dir_of(*env.state);
  std::function<Result<std::vector<StagedFile>>()> stage = [zip_path = std::move(zip_path),
                                                           data_dir]() -> Result<std::vector<StagedFile>> {
    KORVATH_TRY(std::vector<ImportedFile> files, read_import_archive(zip_path));
    return stage_imported_files(data_dir, files);
  };
  KORVATH_CO_TRY(std::vector<StagedFile> staged, co_await run_blocking(std::move(stage)));
  std::size_t done = 0;
  Status failed;
  // Each turn handles one batch: if kImportBatch were 4, 10 files would go as 4, 4 and 2. The
  // locks end with the turn, so other commands can run between batches.
  while (done < staged.size() && failed.ok()) {
    const std::span<StagedFile> batch = std::span(staged).subspan(done, std::min(kImportBatch, staged.size() - done));
    // Folder locks come before the state lock; waiting for a plugin folder while holding the state
    // would block every command that needs the state.
    std::vector<KeyedFifoMutex::Guard> stores = co_await lock_replaced_stores(env.state->plugin_folders(), data_dir, batch);
    StateLock state = co_await env.state->lock();
    auto [placed, status] = put_staged_files_in_place(*state, batch);
    done += placed;
    failed = std::move(status);
  }
  // A rename is sure to outlast a power loss only once its folder is synced. The set syncs each
  // folder once, after the locks are released, and `done` also covers files placed ahead of a
  // failure.
  std::set<fs::path> folders;
  for (std::size_t i = 0; i < done; ++i) folders.insert(staged[i].target().parent_path());
  for (const fs::path& folder : folders) sync_folder(folder);
  if (!failed.ok()) co_return std::move(failed).take_error();
  co_return json::quote(std::to_string(done) + " files imported. Restart Korvath to apply changes.");
}

// Never answers: the restart ends the process.
boost::asio::awaitable<Reply> wipe_all_local_data(CommandEnv env, Args) {
  empty_local_data_folders(*env.app.paths, std::cerr);
  env.app.restarter->restart();
  co_return make_error("restart failed");  // restart() does not return
}

}  // namespace

Status export_archive(const fs::path& data_dir, std::string_view dest_path) {
  // An empty path answers as ENOENT and one with a control character as EINVAL. File calls read a
  // path only up to a NUL, so such a path could name another file than the one given.
  if (dest_path.empty() || has_control_character(dest_path)) {
    return make_error("Failed to create export file: " + os_error_text(dest_path.empty() ? ENOENT : EINVAL));
  }
  std::error_code ec;
  if (fs::is_directory(fs::path(dest_path), ec)) {
    return make_error("Failed to create export file: " + os_error_text(EISDIR));
  }
  // The archive goes into the AtomicFile and commit() runs only after finish() has succeeded, so
  // the early returns below never commit a partial archive.
  Result<AtomicFile> file = AtomicFile::create(fs::path(dest_path));
  if (!file.ok()) return make_error("Failed to create export file: " + file.error());
  Result<ZipWriter> zip = ZipWriter::to_fd(file->fd());
  if (!zip.ok()) return make_error("Zip error: " + zip.error());

  for (const ExportEntry& entry : export_entries(data_dir)) {
    // Read whole first: the size announced to begin_entry and the data written then agree, even if
    // the file changes meanwhile.
    Result<std::string> bytes = read_file_bytes(entry.file);
    if (!bytes.ok()) return make_error("Failed to read " + entry.name + ": " + bytes.error());
    Status begun = zip->begin_entry(entry.name, bytes->size());
    if (!begun.ok()) return make_error("Zip error: " + begun.error());
    Status written = zip->write_data(*bytes);
    if (!written.ok()) return make_error("Zip write error: " + written.error());
  }
  Status finished = zip->finish();
  if (finished.ok()) finished = file->commit();
  if (!finished.ok()) return make_error("Failed to finalize zip: " + finished.error());
  return {};
}

Result<std::vector<ImportedFile>> read_import_archive(std::string_view zip_path, const ZipLimits& limits) {
  if (zip_path.empty() || has_control_character(zip_path)) {
    return make_error("Failed to open import file: " + os_error_text(zip_path.empty() ? ENOENT : EINVAL));
  }
  // An archive is never read into memory beyond what it may unpack to.
  std::error_code ec;
  // If the size cannot be read, the check is skipped and the read below is left to report the
  // error.
  if (uintmax_t size = fs::file_size(fs::path(zip_path), ec); !ec) {
    if (Status fits = check_archive_size(size, limits); !fits.ok()) {
      return make_error("Failed to open import file: " + fits.error());
    }
  }
  Result<std::string> bytes = read_file_bytes(fs::path(zip_path));
  if (!bytes.ok()) return make_error("Failed to open import file: " + bytes.error());
  Result<ZipReader> reader = ZipReader::open(std::move(bytes).value(), limits);
  if (!reader.ok()) return make_error("Invalid zip file: " + reader.error());
  return read_accepted_entries(*reader);
}

Result<std::vector<StagedFile>> stage_imported_files(const fs::path& data_dir, const std::vector<ImportedFile>& files) {
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  for (const ImportedFile& file : files) {
    KORVATH_TRY(StagedFile one, stage_imported_file(data_dir / file.name, file));
    staged.push_back(std::move(one));
  }
  // One flush for all files in place of one for each. It has to come before the renames: otherwise
  // a power loss could leave a new name pointing at data that never reached the disk.
  Status flushed = sync_file_system(data_dir);
  // The flush does not tell which file failed, so the first one stands in the message; with no
  // files its failure does not matter.
  if (!flushed.ok() && !files.empty()) return make_error("Failed to write " + files.front().name + ": " + flushed.error());
  return staged;
}

// The caller must hold the state lock, because an imported settings file also replaces
// app_settings in memory.
std::pair<std::size_t, Status> put_staged_files_in_place(AppState& state, std::span<StagedFile> files) {
  std::size_t placed = 0;
  bool settings_placed = false;
  Status status;
  // Stops at the first failure, so `placed` is the length of the finished part at the front, which
  // import_settings uses to advance. If the third of five fails, the answer is 2 and the error.
  for (StagedFile& file : files) {
    status = file.commit();
    if (!status.ok()) {
      status = make_error("Failed to write " + fs::relative(file.target(), state.data_dir).string() + ": " +
                          status.error());
      break;
    }
    ++placed;
    settings_placed = settings_placed || file.target() == state.data_dir / kSettingsFileName;
  }
  // Also after a later file failed: the file on disk is the imported one now.
  if (settings_placed) state.app_settings = load_settings(state.data_dir);
  return {placed, std::move(status)};
}

void empty_local_data_folders(const PathResolver& paths, std::ostream& diagnostics) {
  std::vector<fs::path> folders;
  for (std::optional<fs::path> folder :
       {paths.app_data_dir(), paths.app_config_dir(), paths.app_local_data_dir(), paths.app_cache_dir()}) {
    if (folder) folders.push_back(std::move(*folder));
  }
  const std::optional<fs::path> home = paths.home_dir();
  std::set<fs::path> seen;
  for (const fs::path& folder : folders) {
    // Several of the four paths can be the same folder; insert answers false for a repeat, so each
    // real folder is handled once.
    if (!seen.insert(folder_key(folder)).second) continue;
    empty_folder(folder, home, diagnostics);
  }
}

void add_data_transfer_commands(CommandRegistry& registry) {
  registry.add_task("export_settings", export_settings);
  registry.add_task("import_settings", import_settings);
  registry.add_task("wipe_all_local_data", wipe_all_local_data);
}

}  // namespace korvath
