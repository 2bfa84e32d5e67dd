// The start-up version gate: asks the version-check endpoint whether this version
// may run and shows the connection or blocked dialog when it may not. Runs once, on
// the main thread, before anything else of the set-up step; it blocks that thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/app_handle.h"
#include "services/version_check.h"

namespace korvath {

// The endpoint: KORVATH_VERSION_CHECK_URL from the handle's environment when set
// and not empty, else the address compiled into the program.
std::string version_check_url(const AppHandle& handle);

// GET url + "?version=" + the program version; 10 s to the reply headers and
// another 10 s for the body; the status is not examined. Errors:
// "Failed to create HTTP client: {}", "Version check failed: {}",
// "Invalid version check response: {}".
Result<VersionCheckResponse> check_version(std::string_view url);

// The blocked dialog's text when the endpoint sends no message.
std::string version_blocked_message();

struct GateOutcome {
  bool proceed = false;                    // false: the process must exit with code 0
  std::optional<std::string> update_info;  // UpdateInfo when an update is announced
};

// Checks the version and, when the start may not go on, shows the dialog (and
// opens a refused version's http/https download address after it).
GateOutcome run_version_gate(const AppHandle& handle, std::string_view url);

}  // namespace korvath
