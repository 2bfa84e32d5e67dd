// The one whole-file reader, with an optional size cap: stored files (settings,
// profiles, archives, plugin files), logs, sounds and map images; and the reader
// of one stretch of an open file (parts of a large log). A folder, device or pipe
// of the given name is a read error, never a wait. Errors carry the operating
// system's description. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "base/result.h"

namespace korvath {

inline constexpr uint64_t kNoFileSizeCap = std::numeric_limits<uint64_t>::max();

// Where a read failed: opening the file, or after it was open.
enum class ReadStage { Open, Read };

// The whole content of the open regular file `fd` (left open): "not a regular
// file" for anything else, "larger than N MiB" past `max_bytes` (also when the
// file grows while it is read).
Result<std::string> read_open_file(int fd, uint64_t max_bytes = kNoFileSizeCap);

// The size of the open regular file `fd`: "not a regular file" for anything
// else but a folder, which is the system's "Is a directory".
Result<uint64_t> regular_file_size(int fd);

// Up to `length` bytes of the open file `fd` from byte `offset` on; fewer when the
// file ends sooner. The file's own position is left as it was.
Result<std::string> read_file_range(int fd, uint64_t offset, uint64_t length);

// Opens `path` (links followed) and reads it as read_open_file does. `failed_at`,
// when given, receives the stage of a failure.
Result<std::string> read_file_bytes(const std::filesystem::path& path, uint64_t max_bytes = kNoFileSizeCap,
                                    ReadStage* failed_at = nullptr);

// The file's bytes when they are well-formed UTF-8; otherwise
// "invalid UTF-8 at byte N".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace korvath
