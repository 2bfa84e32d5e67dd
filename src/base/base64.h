// Standard base64 (RFC 4648, "=" padding, no line breaks). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvath {

std::string encode_base64(std::string_view bytes);

}  // namespace korvath
