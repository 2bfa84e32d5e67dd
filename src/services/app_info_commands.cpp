#include "services/app_info_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "json/writer.h"

namespace korvath {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChangelogName = "CHANGELOG.md";

std::string os_error_text(int error) { return std::system_category().message(error); }

// Answers the offset of the first byte that does not begin a well-formed UTF-8
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<size_t> invalid_utf8_at(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (i + length > s.size()) return i;
    if (byte(i + 1) < low || byte(i + 1) > high) return i;
    for (size_t k = 2; k < length; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return i;
    }
    i += length;
  }
  return std::nullopt;
}

// Reads a whole regular file as UTF-8 text. A folder, a device or a pipe of that
// name is a read error, never a wait.
Result<std::string> read_utf8_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return make_error(os_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return make_error(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");

  std::string text;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<size_t>(n));
  }
  if (auto at = invalid_utf8_at(text)) {
    return make_error("invalid UTF-8 at byte " + std::to_string(*at));
  }
  return text;
}

std::optional<fs::path> compiled_dev_dir() {
  std::string_view dir = KORVATH_DEV_DIR;
  if (dir.empty()) return std::nullopt;
  return fs::path(dir);
}

Reply get_app_version(const CommandEnv&, const Args&) { return json::quote(kAppVersion); }

Reply get_update_info(const CommandEnv& env, const Args&) {
  if (!env.update_info || !*env.update_info) return std::string(kNullReply);
  return json::quote(**env.update_info);
}

Reply open_external_url(const CommandEnv& env, const Args& args) {
  KORVATH_TRY(std::string url, args.text("url"));
  KORVATH_CHECK(launch_external_url(*env.app.urls, url));
  return std::string(kNullReply);
}

boost::asio::awaitable<Reply> get_changelog(CommandEnv env, Args) {
  Result<std::string> text = read_changelog(env.app.paths->resource_dir(), compiled_dev_dir());
  if (!text) co_return std::move(text).take_error();
  co_return json::quote(*text);
}

}  // namespace

Status launch_external_url(UrlOpener& opener, std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return make_error("Only http/https URLs are allowed");
  }
  return opener.open(url);
}

Result<std::string> read_changelog(const std::optional<fs::path>& resource_dir,
                                   const std::optional<fs::path>& dev_dir) {
  std::vector<fs::path> candidates;
  if (resource_dir) {
    candidates.push_back(*resource_dir / "_up_" / kChangelogName);
    candidates.push_back(*resource_dir / kChangelogName);
  }
  if (dev_dir) candidates.push_back(*dev_dir / ".." / kChangelogName);

  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    fs::file_status status = fs::status(candidate, ec);
    // Nothing there, or nothing we may look at: try the next place.
    if (ec || !fs::exists(status)) continue;
    return read_utf8_file(candidate);
  }
  return make_error("CHANGELOG.md not found");
}

void add_app_info_commands(CommandRegistry& registry) {
  registry.add_main("get_app_version", get_app_version);
  registry.add_main("get_update_info", get_update_info);
  registry.add_main("open_external_url", open_external_url);
  registry.add_task("get_changelog", get_changelog);
}

}  // namespace korvath
