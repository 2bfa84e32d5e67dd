#include "app/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "json/writer.h"

namespace korvath {

namespace {

struct SoundKind {
  std::string_view extension;
  std::string_view media_type;
};

constexpr std::array<SoundKind, 6> kSoundKinds{{
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"flac", "audio/flac"},
    {"aac", "audio/aac"},
    {"m4a", "audio/aac"},
}};

Error failure(std::string_view cause) {
  return make_error("Failed to read sound file: " + std::string(cause));
}

Error os_failure(int error) { return failure(std::system_category().message(error)); }

// At most kMaxSoundFileBytes of a regular file; a folder, device or pipe is an
// error, never a wait.
Result<std::string> read_capped(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return os_failure(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return os_failure(errno);
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return failure("not a regular file");
  const std::string too_large = "larger than " + std::to_string(kMaxSoundFileBytes / (1024 * 1024)) + " MiB";
  if (static_cast<uint64_t>(info.st_size) > kMaxSoundFileBytes) return failure(too_large);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) break;
    // The file may have grown since fstat.
    if (bytes.size() + static_cast<size_t>(n) > kMaxSoundFileBytes) return failure(too_large);
    bytes.append(chunk.data(), static_cast<size_t>(n));
  }
  return bytes;
}

boost::asio::awaitable<Reply> read_sound_file_command(CommandEnv, Args args) {
  KORVATH_CO_TRY(std::string path, args.text("path"));
  KORVATH_CO_TRY(std::string url, read_sound_file(path));
  co_return json::quote(url);
}

}  // namespace

std::optional<std::string_view> sound_media_type(const std::filesystem::path& path) {
  const std::string dotted = path.extension().string();
  if (dotted.size() < 2) return std::nullopt;
  std::string extension = dotted.substr(1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const SoundKind& kind : kSoundKinds) {
    if (kind.extension == extension) return kind.media_type;
  }
  return std::nullopt;
}

Result<std::string> read_sound_file(const std::filesystem::path& path) {
  const std::optional<std::string_view> media_type = sound_media_type(path);
  if (!media_type) return failure("not a sound file (wav, mp3, ogg, flac, aac or m4a)");
  KORVATH_TRY(std::string bytes, read_capped(path));
  return "data:" + std::string(*media_type) + ";base64," + encode_base64(bytes);
}

void add_sound_file_command(CommandRegistry& registry) {
  registry.add_task("read_sound_file", read_sound_file_command);
}

}  // namespace korvath
