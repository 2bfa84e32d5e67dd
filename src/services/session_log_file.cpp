/*
 * Keeps one rule: fd_ is -1 or a descriptor this object alone closes, so moving from an object
 * leaves it nothing to close.
 */
#include "services/session_log_file.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvath {

SessionLogFile& SessionLogFile::operator=(SessionLogFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

SessionLogFile::~SessionLogFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status SessionLogFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::system_category().message(errno));
    }
    // The system may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace korvath
