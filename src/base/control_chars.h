// Control characters in texts that name something (paths, host names, file
// names): such a text could mean another thing than it shows, or be cut at a
// NUL. Pure; any thread.
#pragma once

#include <string_view>

namespace korvath {

// Whether `s` holds a C0 control character (NUL included) or DEL.
bool has_control_character(std::string_view s);

}  // namespace korvath
