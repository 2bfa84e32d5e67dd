// A folder that is removed with everything in it when its owner goes away: the
// staging folders of an install, the unpacking folder of a downloaded zip, and a
// plugin's old folder moved out of the plugins folder to be deleted.
// Move-only; one owner, any thread.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace korvath {

class TemporaryFolder {
 public:
  // A name for a new folder in `parent`: `prefix` and a fresh random UUID. Nothing
  // is created; the folder named is removed when the object goes away.
  static TemporaryFolder named_in(const std::filesystem::path& parent, std::string_view prefix);
  // A name beside `target` of the temporary-file form (".{name}.tmp-{process id}-{n}"),
  // so a later start can tell a leftover of an ended process from a live one's.
  static TemporaryFolder beside(const std::filesystem::path& target);

  TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  ~TemporaryFolder();

  // Creates the folder with `perms` less the umask (by default, this user's only).
  Status create(std::filesystem::perms perms = std::filesystem::perms::owner_all) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace korvath
