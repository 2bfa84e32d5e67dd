// The program's identity: its name, version and the identifier that names its
// per-user folders. Constants; any thread.
#pragma once

#include <string_view>

namespace korvath {

inline constexpr std::string_view kAppIdentifier = "com.zirovirevivi.korvath";
inline constexpr std::string_view kAppVersion = "1.14.0";
inline constexpr std::string_view kProductName = "Korvath";
inline constexpr std::string_view kClientName = "Korvath Desktop";

}  // namespace korvath
