// Reading the version-check endpoint's reply and building the UpdateInfo text
// the page fetches for its update banner. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvath {

struct VersionCheckResponse {
  bool valid = false;
  std::optional<std::string> channel;
  std::optional<std::string> message;
  std::optional<bool> update_available;
  std::optional<std::string> latest_version;
  std::optional<std::string> download_url;
  std::optional<std::string> changelog_url;
};

// Parses a reply body. `valid` is required; the other keys may be missing or
// null; a wrong type or a repeated key rejects the reply; unknown keys are
// ignored; only white space may follow the value.
Result<VersionCheckResponse> read_version_check_response(std::string_view body);

// The compact UpdateInfo text, present only when update_available is true:
// {"changelog_url":..,"download_url":..,"latest_version":..,"update_available":true}
std::optional<std::string> build_update_info(const VersionCheckResponse& r);

}  // namespace korvath
