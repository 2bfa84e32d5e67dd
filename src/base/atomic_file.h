// Replacing a file's content so that a crash or a full disk never leaves half a
// file: the bytes go to a temporary file in the target's folder, which is flushed
// to disk and then renamed over the target; many files can be written first and
// put in place afterwards. Also the clean-up of what a killed writer left, and
// moving a file aside, without replacing another or keeping only the newest few. Errors carry the operating
// system's description. One AtomicFile per thread; distinct targets are
// independent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvath {

class AtomicFile {
 public:
  // Creates the temporary file beside `target`. Without `perms` the new file gets
  // the usual mode of a created file (0666 less the umask); with it, exactly those.
  static Result<AtomicFile> create(const std::filesystem::path& target,
                                   std::optional<std::filesystem::perms> perms = std::nullopt);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  // The temporary file's descriptor, for writers that stream into it.
  int fd() const { return fd_; }
  Status write(std::string_view bytes);
  // Flushes the file to disk, closes it and renames it over the target. On
  // failure the target is untouched and the temporary file is removed.
  Status commit();

 private:
  friend class StagedFile;
  AtomicFile(std::filesystem::path target, std::filesystem::path temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

// A file written in full beside its target and closed, but not yet in its place:
// many can be written first (slow), made durable together (sync_file_system) and
// then each renamed over its target (quick). The temporary file is removed unless
// commit() succeeded. Move-only; one owner.
class StagedFile {
 public:
  // Writes `bytes` to a new temporary file beside `target`, without flushing it.
  static Result<StagedFile> write(const std::filesystem::path& target, std::string_view bytes);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  const std::filesystem::path& target() const { return target_; }
  // Renames the file over its target; on failure the target is untouched.
  Status commit();

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temp)
      : target_(std::move(target)), temp_(std::move(temp)) {}

  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty once committed
};

// Flushes to disk everything written to the file system that holds `path`.
Status sync_file_system(const std::filesystem::path& path);

// Makes completed renames in `folder` durable; a folder that cannot be synced is
// no failure of the writes themselves.
void sync_folder(const std::filesystem::path& folder);

// A fresh name for a temporary file beside `target`:
// ".{name}.tmp-{process id}-{counter}".
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Removes the temporary files in `folder` (of any target, or only of files named
// `target_name` when it is given) whose writing process has ended or is this
// one; call it before this process writes anything there. Answers the names
// removed; what cannot be listed or removed is left.
std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& folder,
                                                  std::string_view target_name = {});

// Whether `name` is a temporary name of `target_name` (of any target when it is
// empty) whose writing process has ended or is this one.
bool is_stale_temporary(std::string_view name, std::string_view target_name = {});

// Whether `name` is a temporary name of `target_name`, whoever writes it.
bool is_temporary_of(std::string_view name, std::string_view target_name);

// Renames `from` to `aside`, or, when that name is taken, to "{aside}-2",
// "{aside}-3" ... up to "-100"; never replaces a file. Answers the name used.
Result<std::filesystem::path> move_aside(const std::filesystem::path& from, const std::filesystem::path& aside);

// Renames `from` to `aside` after moving the copies kept there one name on
// ("{aside}" to "{aside}-2", ... "{aside}-{keep - 1}" to "{aside}-{keep}", which
// replaces the oldest), so that at most `keep` copies stay and the newest is
// always `aside`. A copy that cannot be moved on is left to be replaced; only a
// failure to rename `from` fails.
Status rotate_aside(const std::filesystem::path& from, const std::filesystem::path& aside, int keep);

// The whole content of `path` becomes `bytes`, or the old content stays.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             std::optional<std::filesystem::perms> perms = std::nullopt);

}  // namespace korvath
