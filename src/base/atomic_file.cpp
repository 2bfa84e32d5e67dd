#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// The target's name, the process id and a counter: two live writers never pick
// the same name; a leftover of a crashed run is skipped by O_EXCL.
fs::path temp_name_for(const fs::path& target) {
  static std::atomic<unsigned long> counter{0};
  std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1));
  return target.parent_path() / name;
}

// Makes a completed rename durable; a folder that cannot be synced is no failure
// of the write itself.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<AtomicFile> AtomicFile::create(const fs::path& target, std::optional<fs::perms> perms) {
  mode_t mode = perms ? static_cast<mode_t>(*perms) & 07777 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temp = temp_name_for(target);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return make_error(os_error_text(errno));
    }
    AtomicFile file(target, std::move(temp), fd);
    // open() applies the umask; an explicit mode is meant exactly.
    if (perms && ::fchmod(fd, mode) != 0) return make_error(os_error_text(errno));
    return file;
  }
  return make_error(os_error_text(EEXIST));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)) {}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  ::unlink(temp_.c_str());
}

Status AtomicFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status AtomicFile::commit() {
  int error = 0;
  if (::fsync(fd_) != 0) error = errno;
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp_.c_str());
    return make_error(os_error_text(error));
  }
  sync_folder(target_.parent_path());
  return {};
}

Status write_file_atomically(const fs::path& path, std::string_view bytes,
                             std::optional<fs::perms> perms) {
  KORVATH_TRY(AtomicFile file, AtomicFile::create(path, perms));
  KORVATH_CHECK(file.write(bytes));
  return file.commit();
}

}  // namespace korvath
