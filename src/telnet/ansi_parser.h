// ANSI line parser: SGR sequences change the connection's TextStyle, the rest of
// a Latin-1 line becomes UTF-8 styled segments, other sequences vanish.
// Pure functions; the TextStyle belongs to the calling connection's task.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telnet/styled_segment.h"

namespace korvath::telnet {

// The segments of one line; SGR codes update `style`, which carries to the next line.
std::vector<StyledSegment> parse_ansi_line(std::string_view line, TextStyle& style);

// Reads the escape sequence whose ESC "[" starts at `pos`: parameter characters
// (digits and ";") up to a final character, which is consumed too; an "m" final
// applies the parameters to `style`. Gives the index after the sequence (the
// line's end when no final character came).
size_t read_escape_sequence(std::string_view text, size_t pos, TextStyle& style);

// Applies SGR codes from the left, each at once.
void apply_sgr(TextStyle& style, std::span<const uint16_t> params);

// A 256-colour index as "#rrggbb" (components above ff keep all their digits).
std::string ansi256_to_hex(uint16_t index);

}  // namespace korvath::telnet
