// The font families installed on the machine, all of them and the monospace
// ones, for the font pickers of plugins. Asks fontconfig each time, so fonts
// installed while the program runs are seen. Blocks while fontconfig scans;
// called on the main thread.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

struct FontLists {
  std::vector<std::string> all;
  std::vector<std::string> monospace;
};

inline constexpr std::array<std::string_view, 29> FALLBACK_FONT_FAMILIES = {
    "Arial",           "Calibri",        "Cascadia Mono",   "Consolas",    "Courier New",
    "Fira Code",       "Fira Mono",      "Georgia",         "Hack",        "Helvetica",
    "IBM Plex Mono",   "Inconsolata",    "Inter",           "JetBrains Mono", "Liberation Mono",
    "Liberation Sans", "Menlo",          "Monaco",          "Noto Sans",   "Noto Sans Mono",
    "Open Sans",       "Roboto",         "Roboto Mono",     "Segoe UI",    "Source Code Pro",
    "Times New Roman", "Ubuntu",         "Ubuntu Mono",     "Verdana"};

inline constexpr std::array<std::string_view, 16> FALLBACK_MONO_FONT_FAMILIES = {
    "Cascadia Mono", "Consolas",      "Courier New",    "Fira Code",
    "Fira Mono",     "Hack",          "IBM Plex Mono",  "Inconsolata",
    "JetBrains Mono", "Liberation Mono", "Menlo",        "Monaco",
    "Noto Sans Mono", "Roboto Mono",  "Source Code Pro", "Ubuntu Mono"};

// Family names as the font tools print them, one per entry: each is cut at its
// first comma and trimmed, empty ones are dropped, and the rest is sorted by
// UTF-8 bytes with repeats removed.
std::vector<std::string> normalize_family_names(const std::vector<std::string>& raw);

// The installed families, optionally only those of one spacing ("mono");
// nullopt when fontconfig cannot be set up or listed.
std::optional<std::vector<std::string>> list_font_families(std::optional<std::string_view> spacing);

using FontFamilyLister =
    std::function<std::optional<std::vector<std::string>>(std::optional<std::string_view> spacing)>;

// Never fails: without any list the fixed fallback lists; without the
// monospace list an empty one.
FontLists system_font_lists(const FontFamilyLister& lister = list_font_families);

std::string font_lists_json(const FontLists& lists);

}  // namespace korvath
