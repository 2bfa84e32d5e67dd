// Small text helpers shared by the sample game's units (ASCII rules: the game's
// commands and names are matched byte by byte).
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace korvath::sample_game {

inline std::string lower_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Blanks and tabs removed from both ends.
inline std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace korvath::sample_game
