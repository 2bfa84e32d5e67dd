/*
 * Names temporary folders, creates them on request, and deletes what stands at the path on
 * destruction, unless the path was moved out.
 */
#include "plugin/temporary_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "json/uuid.h"

namespace korvath {

namespace fs = std::filesystem;

TemporaryFolder TemporaryFolder::named_in(const fs::path& parent, std::string_view prefix) {
  return TemporaryFolder(parent / (std::string(prefix) + Uuid::random_v4().to_string()));
}

TemporaryFolder TemporaryFolder::beside(const fs::path& target) { return TemporaryFolder(temporary_sibling(target)); }

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  // With an error code, remove_all reports a failure through it instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Status TemporaryFolder::create(fs::perms perms) const {
  if (::mkdir(path_.c_str(), static_cast<mode_t>(perms)) != 0) return make_error(std::system_category().message(errno));
  return {};
}

}  // namespace korvath
