// Browsing session logs: the listing of a folder's log files with the character
// and format read from each name, and reading or deleting one log file. Reading
// and deleting are confined to the player's log folder: only a .html, .log or
// .txt file directly in it, never through a link. Stateless; safe from any thread.
#pragma once

#include <cstdint>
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
Status delete_log_file(std::string_view log_folder, std::string_view path);

}  // namespace korvath
