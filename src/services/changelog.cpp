/*
 * Looks for the change log in the order shipped_folders gives and reads the first one found.
 */
#include "services/changelog.h"

#include <string_view>
#include <system_error>

#include "base/read_file.h"
#include "host/shipped_folders.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChangelogName = "CHANGELOG.md";

}  // namespace

Result<std::string> read_changelog(const std::optional<fs::path>& resource_dir,
                                   const std::optional<fs::path>& dev_dir) {
  for (const fs::path& folder : shipped_folders(resource_dir, dev_dir)) {
    const fs::path candidate = folder / kChangelogName;
    std::error_code ec;
    fs::file_status status = fs::status(candidate, ec);
    // Nothing there, or nothing we may look at: try the next place.
    if (ec || !fs::exists(status)) continue;
    // This ends the search even when the read fails, so a file that exists but cannot be read is
    // reported instead of passed over.
    return read_utf8_file(candidate);
  }
  return make_error("CHANGELOG.md not found");
}

}  // namespace korvath
