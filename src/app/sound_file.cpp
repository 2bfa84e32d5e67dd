/*
 * Turns a sound file into a "data:" URL that the page can play without access to the disk. The
 * extension alone picks the media type; the contents are not inspected. The command handler passes
 * the path to read_sound_file and answers the URL as a JSON string.
 */
#include "app/sound_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/base64.h"
#include "base/read_file.h"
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

boost::asio::awaitable<Reply> read_sound_file_command(CommandEnv, Args args) {
  KORVATH_CO_TRY(std::string path, args.text("path"));
  KORVATH_CO_TRY(std::string url, read_sound_file(path));
  co_return json::quote(url);
}

}  // namespace

std::optional<std::string_view> sound_media_type(const std::filesystem::path& path) {
  const std::string dotted = path.extension().string();
  // extension() keeps its dot: "a.wav" gives ".wav". Fewer than two characters means no extension,
  // or a bare dot as in "song.".
  if (dotted.size() < 2) return std::nullopt;
  std::string extension = dotted.substr(1);
  // The lambda takes unsigned char because std::tolower is undefined for negative char values,
  // which bytes above 0x7F can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const SoundKind& kind : kSoundKinds) {
    if (kind.extension == extension) return kind.media_type;
  }
  return std::nullopt;
}

Result<std::string> read_sound_file(const std::filesystem::path& path) {
  const std::optional<std::string_view> media_type = sound_media_type(path);
  // Checked before the read, so a file of another kind is never loaded.
  if (!media_type) return failure("not a sound file (wav, mp3, ogg, flac, aac or m4a)");
  Result<std::string> bytes = read_file_bytes(path, kMaxSoundFileBytes);
  if (!bytes.ok()) return failure(bytes.error());
  // Base64 makes four characters of three bytes, so a file at the 50 MiB cap gives a string of
  // about 67 MiB.
  return "data:" + std::string(*media_type) + ";base64," + encode_base64(*bytes);
}

void add_sound_file_command(CommandRegistry& registry) {
  registry.add_task("read_sound_file", read_sound_file_command);
}

}  // namespace korvath
