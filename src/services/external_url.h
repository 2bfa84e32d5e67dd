// Handing a web address to the system's browser: only http and https addresses
// are let through. Safe from any thread.
#pragma once

#include <string_view>

#include "base/result.h"
#include "host/app_handle.h"

namespace korvath {

// Hands an address that begins with "http://" or "https://" (lower case) to the
// opener; anything else fails with "Only http/https URLs are allowed".
Status launch_external_url(UrlOpener& opener, std::string_view url);

}  // namespace korvath
