/*
 * Reads files through POSIX descriptors in layers. read_utf8_file builds on read_file_bytes, which
 * opens the path and passes the descriptor to read_open_file, which first has regular_file_size
 * check type and size. read_file_range stands apart and works on the caller's descriptor with
 * pread. Failures come back as text in a Result, with errno turned into text before another call
 * can change it.
 */
#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/utf8.h"

namespace korvath {

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

}  // namespace

Result<uint64_t> regular_file_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return make_error(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  return static_cast<uint64_t>(info.st_size);
}

Result<std::string> read_open_file(int fd, uint64_t max_bytes) {
  KORVATH_TRY(const uint64_t size, regular_file_size(fd));
  const auto too_large = [max_bytes] {
    return make_error("larger than " + std::to_string(max_bytes >> 20) + " MiB");
  };
  if (size > max_bytes) return too_large();

  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  std::array<char, 64 * 1024> chunk;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) break;
    // The size from fstat is only a snapshot, so the cap is checked again before each append;
    // bytes never grows past max_bytes.
    if (bytes.size() + static_cast<uint64_t>(n) > max_bytes) return too_large();
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  return bytes;
}

Result<std::string> read_file_range(int fd, uint64_t offset, uint64_t length) {
  // The whole length is allocated up front, and the resize after the loop cuts off what the file
  // could not fill.
  std::string bytes(static_cast<size_t>(length), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, uint64_t max_bytes, ReadStage* failed_at) {
  // O_NONBLOCK keeps open from waiting for a writer when the path is a named pipe;
  // regular_file_size can then reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (failed_at) *failed_at = ReadStage::Open;
    return make_error(os_error_text(errno));
  }
  Result<std::string> bytes = read_open_file(fd, max_bytes);
  ::close(fd);
  if (!bytes.ok() && failed_at) *failed_at = ReadStage::Read;
  return bytes;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  KORVATH_TRY(std::string text, read_file_bytes(path));
  if (auto at = invalid_utf8_at(text)) {
    return make_error("invalid UTF-8 at byte " + std::to_string(*at));
  }
  return text;
}

}  // namespace korvath
