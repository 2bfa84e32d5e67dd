// Browsing session logs: the listing of a folder's log files with the character
// and format read from each name, and reading (whole, or one bounded part) or
// deleting one log file. Reading and deleting are confined to the player's log
// folder: only a .html, .log or .txt file directly in it, never through a link.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvath {

struct LogFileEntry {
  std::string name;
  std::string path;
  uint64_t size = 0;
  std::string modified;  // local "%Y-%m-%d %H:%M"; empty when unknown
  std::string character;
  std::string format;  // "html", "plain" or "ansi"
};

// The log files directly in `folder` (taken literally), newest first by the
// minute; [] when nothing exists there. Error: "Failed to read log folder: {}".
Result<std::vector<LogFileEntry>> list_log_files(std::string_view folder);

// Compact JSON array of the entries, keys in declaration order.
std::string log_entries_to_json(const std::vector<LogFileEntry>& entries);

// `log_folder` is the setting's text (a path or a "file://" address). Both
// refuse a path that is not a log file directly in that folder. Errors:
// "Failed to read log file: {}", "Failed to delete log file: {}".
Result<std::string> read_log_file(std::string_view log_folder, std::string_view path);

// One part of a log file: its bytes from `start` up to `end`, of a file of `size` bytes.
struct LogFilePart {
  std::string text;
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t size = 0;
};

// The most one part holds, so a part is read in bounded memory whatever was asked.
inline constexpr uint64_t kMaxLogPartBytes = uint64_t{4} << 20;

// The part of a log file (confined as read_log_file is) that ends at `end` (the
// file's end when absent or past it) and holds at most `max_bytes` (taken as 4 when
// smaller, as kMaxLogPartBytes when larger). Unless it begins the file, it begins
// after the first line end in reach, or, in a line longer than the part, at a
// character. So the part that ends at this one's `start` is the one before it.
// Errors as read_log_file's, the byte of invalid UTF-8 counted in the file.
Result<LogFilePart> read_log_file_part(std::string_view log_folder, std::string_view path,
                                       std::optional<uint64_t> end, uint64_t max_bytes);

// {"text":...,"start":N,"end":N,"size":N}, compact.
std::string log_file_part_to_json(const LogFilePart& part);
Status delete_log_file(std::string_view log_folder, std::string_view path);

}  // namespace korvath
