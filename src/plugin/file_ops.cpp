/*
 * Carries out file operations for plugins and reports failures as results instead of exceptions.
 * copy_file checks the opened source, fills an AtomicFile, sets its time and commits last, so an
 * earlier failure returns before the commit.
 */
#include "plugin/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/atomic_file.h"
#include "base/read_file.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// Copies the rest of `from` into `to`, in the kernel where it can.
Status copy_bytes(int from, int to) {
  bool in_kernel = true;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = 0;
    if (in_kernel) {
      n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      // These errors mean the kernel cannot copy between these files. Null offsets made it use the
      // descriptors' own positions, so read and write carry on from the same place.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        in_kernel = false;
        continue;
      }
    } else {
      n = ::read(from, buffer, sizeof buffer);
      if (n > 0) {
        // write may take fewer bytes than asked, so it repeats until the whole block is out.
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
          if (w < 0 && errno == EINTR) continue;
          if (w < 0) return make_error(os_error_text(errno));
          done += w;
        }
      }
    }
    // Zero is the end of the source in both modes; an interrupted call just goes round again.
    if (n == 0) return {};
    if (n < 0 && errno != EINTR) return make_error(os_error_text(errno));
  }
}

}  // namespace

Result<fs::file_time_type> PluginFileOps::modification_time(const fs::path& path) const {
  std::error_code ec;
  fs::file_time_type time = fs::last_write_time(path, ec);
  if (ec) return make_error(ec.message());
  return time;
}

Status PluginFileOps::copy_file(const fs::path& from, const fs::path& to) const {
  // Without O_NONBLOCK, opening a named pipe that has no writer would hang before the file type
  // check below could refuse it.
  int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source < 0) return make_error(os_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{source};
  struct stat info {};
  // Asks the descriptor, not the path, so the file checked is the file copied even if the path
  // changes meanwhile.
  if (::fstat(source, &info) != 0) return make_error(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return make_error(S_ISDIR(info.st_mode) ? os_error_text(EISDIR) : "not a regular file");

  KORVATH_TRY(AtomicFile copy, AtomicFile::create(to));
  KORVATH_CHECK(copy_bytes(source, copy.fd()));
  // A Linux copy does not keep the time; the rename below does.
  const struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
  // Must follow the copying, as later writes would change the time again. UTIME_OMIT leaves the
  // access time alone.
  if (::futimens(copy.fd(), times) != 0) return make_error(os_error_text(errno));
  return copy.commit();
}

Result<std::string> PluginFileOps::read_file(const fs::path& path) const { return read_file_bytes(path); }

Status PluginFileOps::remove_folder(const fs::path& path) const {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return make_error(ec.message());
  return {};
}

const PluginFileOps& real_plugin_file_ops() {
  static const PluginFileOps ops;
  return ops;
}

}  // namespace korvath
