// Sound files for playback on the page: read_sound_file turns an audio file
// named by the player's rules into a self-contained "data:" URL. Only the audio
// kinds that the page's sound picker offers are read, up to a size cap. Shares
// nothing; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "base/result.h"

namespace korvath {

inline constexpr uint64_t kMaxSoundFileBytes = 50ull * 1024 * 1024;

// The media type for the path's extension (any letter case): wav, mp3, ogg,
// flac, aac, m4a; nullopt for every other name, one without an extension too.
std::optional<std::string_view> sound_media_type(const std::filesystem::path& path);

// "data:<media type>;base64,<whole file>", or "Failed to read sound file: {}"
// with the cause: the operating system's text, or a refused kind or size.
Result<std::string> read_sound_file(const std::filesystem::path& path);

void add_sound_file_command(CommandRegistry& registry);

}  // namespace korvath
