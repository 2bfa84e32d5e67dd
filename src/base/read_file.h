// Whole-file reads for the stored files (settings, profiles, archives, plugin
// storage). A folder, device or pipe of the given name is a read error, never a
// wait. Errors carry the operating system's description. Safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvath {

// The file's bytes, unchecked.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The file's bytes when they are well-formed UTF-8; otherwise
// "invalid UTF-8 at byte N".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Offset of the first byte that does not begin a well-formed UTF-8 sequence (no
// overlong forms, no surrogates, nothing above U+10FFFF), or nullopt.
std::optional<size_t> invalid_utf8_at(std::string_view s);

}  // namespace korvath
