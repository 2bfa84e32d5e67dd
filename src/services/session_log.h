// The back end's half of session logging: the folder text the page sends turned
// into a path, the checks on a log's file name and format, the HTML preamble and
// footer, and the creation of a new log file that never replaces an existing
// one. Stateless; safe from any thread.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "services/session_log_file.h"

namespace korvath {

inline constexpr std::string_view kHtmlLogFooter = "</pre>\n</body>\n</html>\n";

// A "file://" text (lower-case prefix) loses the prefix and is percent-decoded
// ("%" and two hexadecimal digits; any other "%" stays), invalid UTF-8 becoming
// U+FFFD. Any other text is the path unchanged.
std::filesystem::path decode_log_folder(std::string_view folder);

// The folder a log folder text names: decode_log_folder's path, with a leading "~/" (or
// a lone "~") standing for `home`. Errors: a folder that is still not absolute (a log
// must not land wherever the program happens to run), and "~" without a home folder.
Result<std::filesystem::path> resolve_log_folder(std::string_view folder,
                                                 const std::optional<std::filesystem::path>& home);

// The extension a log of `format` must have: "html", "log" (ansi) or "txt"
// (plain); nullopt for any other format.
std::optional<std::string_view> log_extension_for_format(std::string_view format);

// The extension after the last "." of a file name, when it is exactly "html",
// "log" or "txt"; a name that begins with "." and has no other "." has none.
std::optional<std::string_view> log_extension_of(std::string_view file_name);

// A log file name: one plain name (not empty, not "." or "..", without "/",
// "\", ":" or control characters) whose extension matches `format`.
Status check_log_file_name(std::string_view file_name, std::string_view format);

// The 18 preamble lines of an HTML log; `character` loses its control
// characters and is escaped for HTML.
std::string html_log_preamble(std::string_view character, std::string_view start_time);

// "%Y-%m-%d %H:%M" in the local time zone.
std::string format_log_minute(std::time_t when);

// Creates the folder when nothing exists there, then a new log file in it named
// `file_name` or, when that name is taken, "stem-2.ext", "stem-3.ext" ...; an
// existing file is never opened. For "html" the preamble is written. Errors:
// "Failed to create log folder '{}': {}", "Failed to create log file: {}",
// "Failed to write HTML preamble: {}".
Result<SessionLogFile> create_session_log(const std::filesystem::path& folder, std::string_view file_name,
                                          std::string_view format, std::string_view character,
                                          std::time_t start);

}  // namespace korvath
