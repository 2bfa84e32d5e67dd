#include "json/record_text.h"

namespace korvath {

std::string value_end_position(std::string_view text) {
  size_t end = text.find_last_not_of(" \t\n\r");
  if (end == std::string_view::npos) end = 0;
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(end - line_start + 1);
}

}  // namespace korvath
