// UTF-8 encoding of a single code point. Pure; any thread.
#pragma once

#include <string>

namespace korvath {

// Appends the UTF-8 form of `code_point` (at most U+10FFFF; the caller checks).
void append_code_point(std::string& out, char32_t code_point);

}  // namespace korvath
