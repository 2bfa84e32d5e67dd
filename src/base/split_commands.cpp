/*
 * Scans the text once, collecting each command in a buffer that is trimmed and stored at every
 * unescaped semicolon.
 */
#include "base/split_commands.h"

#include <algorithm>

#include "base/utf8.h"

namespace korvath {

std::vector<std::string> split_commands(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == ';') {
      current += ';';
      ++i;
    } else if (c == ';') {
      pieces.emplace_back(trim_white_space(current));
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.emplace_back(trim_white_space(current));
  // Needs two pieces, so it fires only when a semicolon was present: ";a;" splits into "", "a", ""
  // and leaves "a", "".
  if (pieces.size() >= 2 && pieces.front().empty()) pieces.erase(pieces.begin());
  if (std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.empty(); })) {
    pieces.clear();
  }
  return pieces;
}

}  // namespace korvath
