/*
 * Lists, reads and deletes session logs in one folder. Reading and deleting first send the path
 * through locate_log_file(), which yields the open folder and a bare file name, and then work
 * relative to that descriptor, so a folder renamed in between does not lead them elsewhere. A file
 * can be read whole or as a part that stops at a given offset; passing one part's start as the
 * next end walks backwards through a long log. Two helpers write the results as JSON.
 */
#include "services/log_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/read_file.h"
#include "base/utf8.h"
#include "json/writer.h"
#include "services/session_log.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // The source is left with -1, so only one of the two objects closes the descriptor.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string_view format_of(std::string_view extension) {
  if (extension == "html") return "html";
  if (extension == "txt") return "plain";
  return "ansi";
}

// The file's name without its extension, up to its first "_".
std::string character_of(std::string_view name, std::string_view extension) {
  // The extra 1 is the dot, so `extension` must be the one found in this very name. "abc_1.html"
  // has the stem "abc_1" and gives "abc"; without a "_" the whole stem is returned.
  const std::string_view stem = name.substr(0, name.size() - extension.size() - 1);
  return std::string(stem.substr(0, stem.find('_')));
}

// A log file directly in the log folder: the open folder and the file's name.
struct LogFileInFolder {
  Fd folder;
  std::string name;
};

Result<LogFileInFolder> locate_log_file(std::string_view log_folder, std::string_view path) {
  if (log_folder.empty()) return make_error("No log folder is set");
  const fs::path given(path);
  std::string name = given.filename().string();
  if (!log_extension_of(name)) return make_error("Not a log file (.html, .log or .txt): " + std::string(path));

  // A folder that cannot be opened gets the same answer as a path that leads elsewhere.
  const Error outside = make_error("Not a log file in the log folder: " + std::string(path));
  Fd folder(::open(decode_log_folder(log_folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const fs::path parent = given.parent_path().empty() ? fs::path(".") : given.parent_path();
  Fd holder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0 || holder.get() < 0) return outside;
  struct stat folder_info {}, holder_info {};
  // The folders are compared by device and inode, not by their text, so different spellings of the
  // same folder match, including ones through links or "..".
  if (::fstat(folder.get(), &folder_info) != 0 || ::fstat(holder.get(), &holder_info) != 0 ||
      folder_info.st_dev != holder_info.st_dev || folder_info.st_ino != holder_info.st_ino) {
    return outside;
  }
  // The name itself must not be a link, which could lead out of the folder.
  struct stat entry {};
  // A missing file passes this check; the open or unlink that follows reports it.
  if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
    return outside;
  }
  return LogFileInFolder{std::move(folder), std::move(name)};
}

Result<Fd> open_log_file_to_read(std::string_view log_folder, std::string_view path) {
  KORVATH_TRY(LogFileInFolder file, locate_log_file(log_folder, path));
  // O_NOFOLLOW refuses a link put in place after the check above, and O_NONBLOCK keeps a named
  // pipe with a log's name from blocking the open.
  Fd fd(::openat(file.folder.get(), file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return make_error("Failed to read log file: " + os_error_text(errno));
  return fd;
}

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// `text` was read from byte `offset` of the file on.
Status check_log_text(std::string_view text, uint64_t offset) {
  // The offset makes the message name a place in the file: a bad byte at 5 in a part that starts
  // at 1000 is reported as byte 1005.
  if (auto at = invalid_utf8_at(text)) {
    return make_error("Failed to read log file: invalid UTF-8 at byte " + std::to_string(offset + *at));
  }
  return {};
}

}  // namespace

Result<std::vector<LogFileEntry>> list_log_files(std::string_view folder) {
  std::vector<LogFileEntry> entries;
  const fs::path folder_path(folder);
  struct stat folder_info {};
  // A folder that is not set or cannot be looked up gives an empty list, not an error.
  if (folder.empty() || ::stat(folder_path.c_str(), &folder_info) != 0) return entries;

  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder_path.c_str()));
  if (!dir) return make_error("Failed to read log folder: " + os_error_text(errno));
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view raw_name = item->d_name;
    const std::optional<std::string_view> extension = log_extension_of(raw_name);
    if (!extension) continue;
    LogFileEntry entry;
    entry.name = decode_utf8_lossy(raw_name);
    entry.path = decode_utf8_lossy((folder_path / raw_name).string());
    struct stat info {};
    // The lookup uses the raw name, because the converted one can differ from the bytes on disk.
    // If it fails, the file is still listed with the default size and time.
    if (::stat((folder_path / raw_name).c_str(), &info) == 0) {
      entry.size = static_cast<uint64_t>(info.st_size);
      entry.modified = format_log_minute(info.st_mtim.tv_sec);
    }
    entry.character = decode_utf8_lossy(character_of(raw_name, *extension));
    entry.format = format_of(*extension);
    entries.push_back(std::move(entry));
  }
  // Files with an equal `modified` text keep the order in which the folder returned them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LogFileEntry& a, const LogFileEntry& b) { return a.modified > b.modified; });
  return entries;
}

std::string log_entries_to_json(const std::vector<LogFileEntry>& entries) {
  json::Writer w(false);
  w.begin_array();
  for (const LogFileEntry& entry : entries) {
    w.begin_object();
    w.key("name");
    w.string(entry.name);
    w.key("path");
    w.string(entry.path);
    w.key("size");
    w.unsigned_integer(entry.size);
    w.key("modified");
    w.string(entry.modified);
    w.key("character");
    w.string(entry.character);
    w.key("format");
    w.string(entry.format);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

Result<std::string> read_log_file(std::string_view log_folder, std::string_view path) {
  KORVATH_TRY(Fd fd, open_log_file_to_read(log_folder, path));
  Result<std::string> text = read_open_file(fd.get());
  if (!text) return make_error("Failed to read log file: " + text.error());
  KORVATH_CHECK(check_log_text(*text, 0));
  return text;
}

Result<LogFilePart> read_log_file_part(std::string_view log_folder, std::string_view path,
                                       std::optional<uint64_t> end, uint64_t max_bytes) {
  KORVATH_TRY(Fd fd, open_log_file_to_read(log_folder, path));
  Result<uint64_t> size = regular_file_size(fd.get());
  if (!size) return make_error("Failed to read log file: " + size.error());
  // At least 4 bytes, the length of the longest UTF-8 character, so even the smallest part has
  // room for a whole one.
  const uint64_t want = std::clamp<uint64_t>(max_bytes, 4, kMaxLogPartBytes);
  // An end beyond the file is drawn back to its size, and no end means the end of the file.
  const uint64_t last = std::min(end.value_or(*size), *size);
  // One byte before the part is read too: a line end there means the part begins a line.
  const uint64_t from = last > want ? last - want - 1 : 0;
  Result<std::string> bytes = read_file_range(fd.get(), from, last - from);
  if (!bytes) return make_error("Failed to read log file: " + bytes.error());

  size_t begin = 0;
  if (from > 0) {
    const size_t line_end = bytes->find('\n');
    // For a size of 1000 and 100 wanted bytes, reading starts at 899. A line end at 899 makes the
    // part start at 900; if the first one is at 929, it starts at 930. A line end that is the very
    // last byte does not count, as it would leave an empty part.
    if (line_end != std::string::npos && line_end + 1 < bytes->size()) {
      begin = line_end + 1;
    } else {
      // No line begins in reach: the part begins at the first character that starts in it.
      begin = 1;
      // A character has at most three continuation bytes, so a longer run is broken text and is
      // left for check_log_text() to report.
      for (int skipped = 0; skipped < 3 && begin < bytes->size() && is_utf8_continuation((*bytes)[begin]);
           ++skipped) {
        ++begin;
      }
    }
  }
  LogFilePart part;
  part.text = bytes->substr(begin);
  part.start = from + begin;
  // Counted from the bytes actually returned, not from `last`, so it matches the text even if the
  // read came back shorter.
  part.end = from + bytes->size();
  part.size = *size;
  KORVATH_CHECK(check_log_text(part.text, part.start));
  return part;
}

std::string log_file_part_to_json(const LogFilePart& part) {
  json::Writer w(false);
  w.begin_object();
  w.key("text");
  w.string(part.text);
  w.key("start");
  w.unsigned_integer(part.start);
  w.key("end");
  w.unsigned_integer(part.end);
  w.key("size");
  w.unsigned_integer(part.size);
  w.end_object();
  return w.take();
}

Status delete_log_file(std::string_view log_folder, std::string_view path) {
  KORVATH_TRY(LogFileInFolder file, locate_log_file(log_folder, path));
  // The name is removed relative to the checked folder. A link put there meanwhile would itself be
  // removed, not its target, and with flags of 0 a directory makes the call fail.
  if (::unlinkat(file.folder.get(), file.name.c_str(), 0) != 0) {
    return make_error("Failed to delete log file: " + os_error_text(errno));
  }
  return {};
}

}  // namespace korvath
