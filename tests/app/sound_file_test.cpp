/*
 * Checks that a sound file is delivered as a base64 data URL, with the media type picked from the
 * file name alone. The name is judged before the file is opened, then the kind of file and its
 * size are checked, and each refusal has its own text. The last test sends the same work through
 * the command, where the URL and the errors arrive as JSON strings.
 */
#include "app/sound_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_harness.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The stream closes on return, so the bytes are in the file before a test reads it.
void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(SoundFileTest, MediaTypeFollowsTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* type;  // nullptr: refused
  };
  // Only the last extension of the last path part counts: dir.mp3/x.wav is a wav and x.wav.mp3 an
  // mp3. A name that is just .wav has no extension, and a trailing slash leaves no file name at
  // all.
  const Case cases[] = {
      {"/a/b.wav", "audio/wav"},    {"rain.MP3", "audio/mpeg"},  {"x.ogg", "audio/ogg"},
      {"x.Flac", "audio/flac"},     {"x.aac", "audio/aac"},      {"x.m4a", "audio/aac"},
      {"dir.mp3/x.wav", "audio/wav"}, {"x.wav.mp3", "audio/mpeg"},
      {"x.wma", nullptr},           {"x.opus", nullptr},         {"noext", nullptr},
      {".wav", nullptr},            {"x.", nullptr},             {"", nullptr},
      {"x.wav/", nullptr},          {"x.exe", nullptr},
  };
  for (const Case& c : cases) {
    const auto type = sound_media_type(c.path);
    if (c.type) {
      EXPECT_EQ(type, c.type) << c.path;
    } else {
      EXPECT_FALSE(type) << c.path << " -> " << *type;
    }
  }
}

TEST(SoundFileTest, ReadsTheWholeFileAsABase64DataUrl) {
  ScratchDir dir;
  // Every byte value, and lengths that need two, one and no padding characters.
  std::string all;
  // Running through all byte values catches text-mode changes and sign errors in the encoder.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  put(dir / "bytes.OGG", all);
  put(dir / "one.mp3", "M");
  put(dir / "two.flac", "Ma");
  put(dir / "three.m4a", "Man");
  put(dir / "empty.wav", "");

  const Result<std::string> whole = read_sound_file(dir / "bytes.OGG");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->rfind("data:audio/ogg;base64,AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", 0), 0u);
  // 256 bytes are 85 full groups of three and one byte left over, so 86 groups of four characters,
  // 344 in all. The lone last byte 0xff becomes /w== with two padding characters.
  EXPECT_EQ(whole->size(), std::string("data:audio/ogg;base64,").size() + 344);
  EXPECT_EQ(whole->substr(whole->size() - 8), "/P3+/w==");
  EXPECT_EQ(*read_sound_file(dir / "one.mp3"), "data:audio/mpeg;base64,TQ==");
  EXPECT_EQ(*read_sound_file(dir / "two.flac"), "data:audio/flac;base64,TWE=");
  EXPECT_EQ(*read_sound_file(dir / "three.m4a"), "data:audio/aac;base64,TWFu");
  // An empty file is no error: the URL just ends after the comma.
  EXPECT_EQ(*read_sound_file(dir / "empty.wav"), "data:audio/wav;base64,");
}

TEST(SoundFileTest, RefusesOtherFilesFoldersAndOversizedOnes) {
  ScratchDir dir;
  put(dir / "secrets.txt", "password");
  put(dir / "noext", "RIFF");
  fs::create_directory(dir / "folder.wav");
  // A plain blocking open of a pipe for reading waits for a writer, and none comes here, so the
  // reader must refuse it without waiting.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  {
    std::ofstream big(dir / "big.wav", std::ios::binary);
  }
  // Resizing gives the file its length without writing the content out. One byte over the limit is
  // refused; the file of exactly the limit below is accepted.
  fs::resize_file(dir / "big.wav", kMaxSoundFileBytes + 1);
  put(dir / "limit.wav", "");
  fs::resize_file(dir / "limit.wav", kMaxSoundFileBytes);

  struct Case {
    fs::path path;
    std::string error;
  };
  const std::string kind = "Failed to read sound file: not a sound file (wav, mp3, ogg, flac, aac or m4a)";
  const Case cases[] = {
      {dir / "secrets.txt", kind},
      {dir / "noext", kind},
      {"", kind},
      {dir / "missing.wav", "Failed to read sound file: No such file or directory"},
      {dir / "folder.wav", "Failed to read sound file: Is a directory"},
      {dir / "pipe.wav", "Failed to read sound file: not a regular file"},
      {dir / "big.wav", "Failed to read sound file: larger than 50 MiB"},
  };
  for (const Case& c : cases) {
    const Result<std::string> r = read_sound_file(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
  }
  const Result<std::string> limit = read_sound_file(dir / "limit.wav");
  ASSERT_TRUE(limit.ok()) << limit.error();
  // Adding 2 before dividing rounds up to whole groups of three; 256 bytes would give 258 / 3 = 86
  // groups.
  EXPECT_EQ(limit->size(), std::string("data:audio/wav;base64,").size() + 4 * ((kMaxSoundFileBytes + 2) / 3));
}

TEST(SoundFileTest, CommandAnswersTheUrlAsAJsonString) {
  ScratchDir dir;
  put(dir / "ding.wav", "Man");
  CommandRegistry registry;
  add_sound_file_command(registry);
  testing::CommandHarness harness(std::move(registry), AppState(test::test_runtime().executor()));

  // The path is pasted into the JSON unescaped, which works as long as the scratch path holds no
  // quotes or backslashes.
  const testing::Answer ok = harness.call("read_sound_file", R"({"path":")" + (dir / "ding.wav").string() + "\"}");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.json, "\"data:audio/wav;base64,TWFu\"");
  // This file was never created, yet the answer is about its kind: the extension is checked before
  // the disk.
  const testing::Answer refused = harness.call("read_sound_file", R"({"path":")" + (dir / "x.txt").string() + "\"}");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Failed to read sound file: not a sound file (wav, mp3, ogg, flac, aac or m4a)\"");
  // A path of the wrong type and a missing path both fail as commands.
  EXPECT_FALSE(harness.call("read_sound_file", R"({"path":3})").ok);
  EXPECT_FALSE(harness.call("read_sound_file", "{}").ok);
}

}  // namespace
}  // namespace korvath
