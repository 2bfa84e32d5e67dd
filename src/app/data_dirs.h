// The data folder's layout: "profiles" and "plugins" below it, created at start
// and again before every settings or profile write.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace korvath {

Status ensure_data_dirs(const std::filesystem::path& data_dir);

}  // namespace korvath
