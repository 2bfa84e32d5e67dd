/*
 * Keeps the credential key in a file and builds the lists of keyrings. A new key is written in
 * full to a temporary sibling, then given its final name with link(), so a reader of that name
 * does not see a half-written key. When another process creates the file first, create() answers
 * that key through find(), and both end up with the same one. Reading checks type, size and mode
 * on the open descriptor before any byte is used.
 */
#include "services/credential_keyring.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "services/credential_settings.h"
#if KORVATH_HAVE_LIBSECRET
#include "services/credential_secret_service.h"
#endif

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

Status write_all(int fd, const unsigned char* data, size_t size) {
  // write may take only part of the data, so the loop moves on by what was taken; an interrupted
  // call is simply repeated.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// Writes `key` to a fresh file of mode 0600 beside `target` and answers its path.
Result<fs::path> write_temp_key(const fs::path& target, const CredentialKey& key) {
  const fs::path temp = temporary_sibling(target);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(os_error_text(errno));
  Status written = write_all(fd, key.data(), key.size());
  int error = 0;
  // fchmod restores owner bits that the umask may have removed at open. fsync puts the key on disk
  // before create() gives it its final name. errno is saved here because close may change it.
  if (written.ok() && (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (!written.ok() || error != 0) {
    ::unlink(temp.c_str());
    return written.ok() ? make_error(os_error_text(error)) : std::move(written).take_error();
  }
  return temp;
}

}  // namespace

Result<std::optional<CredentialKey>> CredentialKeyFile::find() {
  // O_NOFOLLOW makes a symbolic link fail, and O_NONBLOCK keeps a FIFO of this name from blocking
  // the open before the type check.
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // Only a missing file means "no key yet"; any other failure is an error, so it is not mistaken
    // for an empty place.
    if (errno == ENOENT) return std::optional<CredentialKey>();
    return make_error(path_.filename().string() + ": " + os_error_text(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(path_.filename().string() + ": " + os_error_text(errno));
  CredentialKey key;
  if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(key.size())) {
    return make_error(path_.filename().string() + " is damaged: it is not a file of " +
                      std::to_string(key.size()) + " bytes");
  }
  // A key others could read is closed to them before it is used again.
  if ((info.st_mode & 077) != 0) {
    // Mode 0644 leaves 044 under the mask and is changed here, while 0600 leaves 0 and skips this.
    if (::fchmod(fd, 0600) != 0) {
      return make_error(path_.filename().string() + " can be read by other users and its mode could not be set to 0600: " +
                        os_error_text(errno));
    }
    std::cerr << "[credentials] " << path_.filename().string()
              << " could be read by other users; its mode is now 0600\n";
  }
  size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(path_.filename().string() + ": " + os_error_text(errno));
    // The size was right at fstat, so an early end means the file shrank since.
    if (n == 0) return make_error(path_.filename().string() + " is damaged: it is too short");
    got += static_cast<size_t>(n);
  }
  return std::optional<CredentialKey>(key);
}

Result<CredentialKey> CredentialKeyFile::create() {
  KORVATH_TRY(CredentialKey key, random_credential_key());
  KORVATH_TRY(fs::path temp, write_temp_key(path_, key));
  // link() never replaces: a key file that appeared meanwhile wins.
  const int linked = ::link(temp.c_str(), path_.c_str());
  // Saved before unlink can overwrite it. After a successful link the key stays reachable under
  // its final name.
  const int error = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return key;
  if (error != EEXIST) return make_error(os_error_text(error));
  KORVATH_TRY(std::optional<CredentialKey> existing, find());
  // The file that won the race was removed again before it could be read.
  if (!existing) return make_error(os_error_text(ENOENT));
  return *existing;
}

CredentialKeyrings system_credential_keyrings(const fs::path& data_dir) {
  CredentialKeyrings keyrings;
#if KORVATH_HAVE_LIBSECRET
  keyrings.push_back(make_secret_service_keyring(data_dir));
#endif
  // Added last, so the secret service, when built in, comes first in order of preference.
  keyrings.push_back(std::make_unique<CredentialKeyFile>(data_dir / kCredentialKeyFile));
  return keyrings;
}

CredentialKeyrings key_file_keyrings(const fs::path& data_dir) {
  CredentialKeyrings keyrings;
  keyrings.push_back(std::make_unique<CredentialKeyFile>(data_dir / kCredentialKeyFile));
  return keyrings;
}

}  // namespace korvath
