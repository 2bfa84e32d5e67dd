/*
 * Puts new content in place by writing a temporary sibling and renaming it over the target, since
 * a rename swaps the name in one step. An open descriptor marks an AtomicFile that still owns its
 * temporary file; a StagedFile has closed its descriptor already, so there a non-empty temporary
 * path is the mark. The process id inside a temporary name lets a later run tell leftovers from
 * files that a live process may still be writing.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

constexpr std::string_view kTempMark = ".tmp-";
constexpr int kMaxAsideNames = 100;

// "{aside}" for the first copy, then "{aside}-2", "{aside}-3" ...
fs::path aside_name(const fs::path& aside, int n) {
  fs::path name = aside;
  if (n > 1) name += "-" + std::to_string(n);
  return name;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id when `name` is a temporary file name of `target_name`
// (of any target when it is empty).
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view target_name) {
  if (!name.starts_with('.')) return std::nullopt;
  // For .a.tmp-12-0 the mark is at 2, the target is a, the tail is 12-0 and the answer is 12. The
  // last mark counts, so a target whose own name holds the mark still parses.
  const size_t mark = name.rfind(kTempMark);
  // A mark below 2 leaves no target name between the leading dot and the mark.
  if (mark == std::string_view::npos || mark < 2) return std::nullopt;
  const std::string_view target = name.substr(1, mark - 1);
  if (!target_name.empty() && target != target_name) return std::nullopt;
  const std::string_view tail = name.substr(mark + kTempMark.size());
  const size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid = tail.substr(0, dash);
  // At most nine digits keep the number within pid_t and stop stol from throwing.
  if (!all_digits(pid) || !all_digits(tail.substr(dash + 1)) || pid.size() > 9) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Whether another live process may still be writing that file. This process's
// own leftovers come from an earlier run with the same id (a restart keeps it).
bool writer_is_running(pid_t pid) {
  // kill() reads zero and negative ids as process groups, so they are ruled out first.
  if (pid <= 0 || pid == ::getpid()) return false;
  // Signal 0 delivers nothing and only checks that the process exists; EPERM means that it does
  // but may not be signalled.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

void sync_folder(const fs::path& folder) {
  // A target given as a bare file name has an empty parent path, which stands for the current
  // folder.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

Status sync_file_system(const fs::path& path) {
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  // errno is saved here because close() may change it.
  int error = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) return make_error(os_error_text(error));
  return {};
}

Result<StagedFile> StagedFile::write(const fs::path& target, std::string_view bytes) {
  KORVATH_TRY(AtomicFile file, AtomicFile::create(target));
  KORVATH_CHECK(file.write(bytes));
  // With the descriptor taken out, the destructor of file has nothing to discard, so the temporary
  // file outlives it and passes to the StagedFile. A failed close must therefore unlink it by
  // hand.
  int fd = std::exchange(file.fd_, -1);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(file.temp_.c_str());
    return make_error(os_error_text(error));
  }
  return StagedFile(file.target_, file.temp_);
}

// Emptying the source's temporary path leaves its destructor nothing to unlink.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})) {}

StagedFile::~StagedFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Status StagedFile::commit() {
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return make_error(os_error_text(errno));
  temp_.clear();
  return {};
}

Result<AtomicFile> AtomicFile::create(const fs::path& target, std::optional<fs::perms> perms) {
  mode_t mode = perms ? static_cast<mode_t>(*perms) & 07777 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Each attempt draws a new counter value, so a name that is taken is passed over on the next
    // try.
    fs::path temp = temporary_sibling(target);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return make_error(os_error_text(errno));
    }
    // From here the object owns the descriptor and the temporary file, so an early return closes
    // the one and removes the other.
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
    // write() may take fewer bytes than offered; the rest goes in the next round.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status AtomicFile::commit() {
  int error = 0;
  // The data must reach the disk before the rename, or a crash could leave the target's name on a
  // file with missing content.
  if (::fsync(fd_) != 0) error = errno;
  // From now on discard() does nothing, so the failure branch below removes the temporary file
  // itself. The first error is the one reported.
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

// The target's name, the process id and a counter: two live writers never pick
// the same name; a leftover of a crashed run is skipped by O_EXCL.
fs::path temporary_sibling(const fs::path& target) {
  static std::atomic<unsigned long> counter{0};
  std::string name = "." + target.filename().string() + std::string(kTempMark) + std::to_string(::getpid()) +
                     "-" + std::to_string(counter.fetch_add(1));
  return target.parent_path() / name;
}

bool is_stale_temporary(std::string_view name, std::string_view target_name) {
  std::optional<pid_t> owner = temporary_owner(name, target_name);
  return owner && !writer_is_running(*owner);
}

bool is_temporary_of(std::string_view name, std::string_view target_name) {
  // temporary_owner() takes an empty target name to mean any target, so that case is refused here.
  return !target_name.empty() && temporary_owner(name, target_name).has_value();
}

std::vector<std::string> remove_stale_temporaries(const fs::path& folder, std::string_view target_name) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A separate error code for each item keeps a failed check or removal from ending the walk,
    // which stops on ec.
    std::error_code item_ec;
    if (!is_stale_temporary(name, target_name) || !it->is_regular_file(item_ec)) continue;
    if (fs::remove(it->path(), item_ec)) removed.push_back(name);
  }
  return removed;
}

Result<fs::path> move_aside(const fs::path& from, const fs::path& aside) {
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const fs::path name = aside_name(aside, n);
    // The check for an existing file and the rename are one step in the kernel, so a file created
    // meanwhile is not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
    if (errno != EEXIST) return make_error(os_error_text(errno));
  }
  return make_error(os_error_text(EEXIST));
}

Status rotate_aside(const fs::path& from, const fs::path& aside, int keep) {
  // Works from the oldest name down, so that each copy moves to a name already given up. With keep
  // 3, the second copy becomes the third, then aside becomes the second; with keep 1 nothing
  // shifts and the last rename replaces aside.
  for (int n = keep - 1; n >= 1; --n) (void)::rename(aside_name(aside, n).c_str(), aside_name(aside, n + 1).c_str());
  if (::rename(from.c_str(), aside.c_str()) != 0) return make_error(os_error_text(errno));
  return {};
}

Status write_file_atomically(const fs::path& path, std::string_view bytes,
                             std::optional<fs::perms> perms) {
  KORVATH_TRY(AtomicFile file, AtomicFile::create(path, perms));
  KORVATH_CHECK(file.write(bytes));
  return file.commit();
}

}  // namespace korvath
