// The program's change log, CHANGELOG.md, as shipped beside the program. Safe from
// any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace korvath {

// The text of the first CHANGELOG.md that exists among the shipped folders
// (resource/_up_, resource and the development folder's parent; a folder that
// is not given is skipped). The first existing one is read or its read error
// answered; "CHANGELOG.md not found" when there is none.
Result<std::string> read_changelog(const std::optional<std::filesystem::path>& resource_dir,
                                   const std::optional<std::filesystem::path>& dev_dir);

}  // namespace korvath
