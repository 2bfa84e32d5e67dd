/*
 * Turns a request to log into an open file. A folder text goes through decode_log_folder and
 * resolve_log_folder to become an absolute path, and check_log_file_name ties the name's extension
 * to the format. create_session_log calls neither check and uses its folder and name as given, so
 * both have to come before it. It makes the folder if needed, finds a free name, writes the
 * preamble for HTML and hands the open file to the caller. Nothing is kept between calls.
 */
#include "services/session_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/control_chars.h"
#include "base/utf8.h"
#include "services/log_text_filter.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFilePrefix = "file://";
// A name taken this many times over (the page names logs by the minute) ends the search.
constexpr int kMaxNameSuffix = 100;

std::string os_error_text(int error) { return std::system_category().message(error); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end stays as it is. The output is not
    // decoded again: "%2541" gives "%41", because the loop goes on after the three bytes it has
    // read.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int high = hex_value(s[i + 1]);
      const int low = hex_value(s[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string escape_html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos && !has_control_character(name);
}

}  // namespace

fs::path decode_log_folder(std::string_view folder) {
  if (folder.size() < kFilePrefix.size() || !folder.starts_with(kFilePrefix)) return fs::path(folder);
  // Percent-decoding can produce any byte, so UTF-8 is checked after it, not before: "%FF" becomes
  // U+FFFD.
  return fs::path(decode_utf8_lossy(percent_decode(folder.substr(kFilePrefix.size()))));
}

Result<fs::path> resolve_log_folder(std::string_view folder, const std::optional<fs::path>& home) {
  const std::string path = decode_log_folder(folder).string();
  // Only the caller's own home is expanded. "~name/logs" does not match here and is refused below
  // as not absolute. With "~" or "~/" nothing is left after the prefix, so the result is home
  // itself.
  if (path == "~" || path.starts_with("~/")) {
    if (!home) return make_error("The log folder '" + path + "' begins with ~, but the home folder is not known");
    return path.size() <= 2 ? *home : *home / path.substr(2);
  }
  if (!fs::path(path).is_absolute()) {
    return make_error("The log folder must be an absolute path or begin with ~/: '" + path + "'");
  }
  return fs::path(path);
}

std::optional<std::string_view> log_extension_for_format(std::string_view format) {
  if (format == "html") return "html";
  if (format == "ansi") return "log";
  if (format == "plain") return "txt";
  return std::nullopt;
}

std::optional<std::string_view> log_extension_of(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  // The result is a view into file_name and lives no longer than it. The match is exact in case,
  // so "a.HTML" has no log extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = file_name.substr(dot + 1);
  if (extension == "html" || extension == "log" || extension == "txt") return extension;
  return std::nullopt;
}

Status check_log_file_name(std::string_view file_name, std::string_view format) {
  if (!is_plain_file_name(file_name)) {
    return make_error("Invalid log file name '" + std::string(file_name) + "': it must be a plain file name");
  }
  const std::optional<std::string_view> wanted = log_extension_for_format(format);
  if (!wanted) {
    return make_error("Unknown log format '" + std::string(format) + "': expected html, ansi or plain");
  }
  // Compares two optionals: a name without a known extension gives nullopt, which differs from any
  // wanted extension and is refused too.
  if (log_extension_of(file_name) != wanted) {
    return make_error("Invalid log file name '" + std::string(file_name) + "': a " + std::string(format) +
                      " log must end in ." + std::string(*wanted));
  }
  return {};
}

std::string html_log_preamble(std::string_view character, std::string_view start_time) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html>\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>Korvath Session Log \u2014 ";
  // The name is filtered before it is escaped: escaping alone would let control sequences through
  // to a terminal that shows the file.
  out += escape_html(filter_log_text(character, false));
  out += " \u2014 ";
  out += escape_html(start_time);
  out +=
      "</title>\n"
      "<style>\n"
      "  body { background: #0a0a14; color: #c8c8c8; margin: 0; padding: 16px; }\n"
      "  pre { font-family: 'Consolas', 'Courier New', monospace; font-size: 13px;\n"
      "        line-height: 1.4; white-space: pre-wrap; word-wrap: break-word; }\n"
      "  .bold { font-weight: bold; }\n"
      "  .italic { font-style: italic; }\n"
      "  .underline { text-decoration: underline; }\n"
      "  .ts { color: #555; }\n"
      "  .sent { color: #888; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<pre>\n";
  return out;
}

std::string format_log_minute(std::time_t when) {
  std::tm local {};
  if (!::localtime_r(&when, &local)) return {};
  char buffer[32];
  // The text takes 16 characters for a four-digit year; strftime returns 0 if it does not fit,
  // which gives an empty string.
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
  return std::string(buffer, n);
}

Result<SessionLogFile> create_session_log(const fs::path& folder, std::string_view file_name,
                                          std::string_view format, std::string_view character,
                                          std::time_t start) {
  const std::string folder_failure = "Failed to create log folder '" + folder.string() + "': ";
  // With an empty folder, folder / name would be a relative path and the log would land in the
  // working directory.
  if (folder.empty()) return make_error(folder_failure + os_error_text(ENOENT));
  struct stat info {};
  // stat follows links, so a link to a folder counts as existing. A plain file at this path also
  // passes, and the open below then fails.
  if (::stat(folder.c_str(), &info) != 0) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return make_error(folder_failure + ec.message());
  }

  // Splits at the last dot so the number goes before the extension: the second try for "a.b.html"
  // is "a.b-2.html".
  const size_t dot = file_name.rfind('.');
  const std::string_view stem = file_name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : file_name.substr(dot);
  for (int n = 1; n <= kMaxNameSuffix; ++n) {
    const std::string name =
        n == 1 ? std::string(file_name) : std::string(stem) + "-" + std::to_string(n) + std::string(extension);
    const fs::path path = folder / name;
    // O_EXCL: an existing file, or a link of that name, is never opened.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a taken name is worth another try; other errors are reported at once.
      if (errno == EEXIST) continue;
      return make_error("Failed to create log file: " + os_error_text(errno));
    }
    // The object owns the descriptor from here on, so the early return below closes it.
    SessionLogFile file(fd, path);
    if (format == "html") {
      Status written = file.write(html_log_preamble(character, format_log_minute(start)));
      if (!written.ok()) return make_error("Failed to write HTML preamble: " + written.error());
    }
    return file;
  }
  return make_error("Failed to create log file: " + os_error_text(EEXIST));
}

}  // namespace korvath
