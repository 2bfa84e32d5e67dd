/*
 * Scans bytes as unsigned, so UTF-8 bytes from 0x80 up do not count as control characters.
 */
#include "base/control_chars.h"

#include <algorithm>

namespace korvath {

bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace korvath
