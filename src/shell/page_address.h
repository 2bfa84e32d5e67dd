// Addresses of the page in window mode: the page lives under korvath://app/, and the
// web view may only navigate there (plus blank and blob documents of the page itself).
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvath::shell {

inline constexpr std::string_view kPageOrigin = "korvath://app";

// The page file path of a korvath://app/ address ("/" + path, without query or
// fragment); nullopt for any other address.
std::optional<std::string> page_path_of(std::string_view uri);

// Whether a frame of the web view may navigate to `uri`.
bool navigation_allowed(std::string_view uri);

}  // namespace korvath::shell
