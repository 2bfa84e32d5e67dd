// Commands about the program itself: its version, the update information from the
// version gate, its change log, and opening an http/https address in the user's
// browser. None of them touches AppState.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "app/commands.h"
#include "base/result.h"

namespace korvath {

// Installs get_app_version, get_update_info, open_external_url and get_changelog.
void add_app_info_commands(CommandRegistry& registry);

// Hands an address that begins with "http://" or "https://" (lower case) to the
// opener; anything else fails with "Only http/https URLs are allowed".
Status launch_external_url(UrlOpener& opener, std::string_view url);

// The text of the first CHANGELOG.md that exists among resource/_up_,
// resource and the development folder's parent (a folder that is not given is
// skipped). The first existing one is read or its read error answered.
Result<std::string> read_changelog(const std::optional<std::filesystem::path>& resource_dir,
                                   const std::optional<std::filesystem::path>& dev_dir);

}  // namespace korvath
