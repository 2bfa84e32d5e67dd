// The upload zip, read back with the zip reader.
#include "plugin/plugin_zip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "base/zip.h"
#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::put_file;
using testing::ScratchDir;
using ::testing::StartsWith;

// Reads the entries in sequence: next_entry() moves on, then read_data() gives that entry's bytes.
// The map makes comparisons independent of archive order; if a name repeats, the later data stays.
std::map<std::string, std::string> unzip(const std::string& bytes) {
  std::map<std::string, std::string> entries;
  Result<ZipReader> reader = ZipReader::open(bytes);
  EXPECT_TRUE(reader.ok()) << reader.error();
  if (!reader.ok()) return entries;
  for (;;) {
    Result<std::optional<std::string>> name = reader->next_entry();
    EXPECT_TRUE(name.ok()) << name.error();
    // Ends on an error or, after the last entry, on an empty optional; either way the entries read
    // so far are returned.
    if (!name.ok() || !*name) return entries;
    Result<std::string> data = reader->read_data();
    EXPECT_TRUE(data.ok()) << data.error();
    entries[**name] = data.ok() ? *data : "";
  }
}

TEST(PluginZip, HoldsTheTopLevelFilesWithoutStorage) {
  ScratchDir data;
  const fs::path p = data / "plugins" / "p";
  // The explicit length keeps the leading NUL from ending the string. The "\r\n" would reveal any
  // newline translation.
  const std::string binary("\x00\x01\xff\r\n", 5);
  put_file(p / "manifest.json", R"({"id":"p"})");
  put_file(p / "index.js", std::string(100000, 'x'));
  put_file(p / "icon.bin", binary);
  // The store, an invalid copy kept aside and a write's temporary file all hold the player's data,
  // so none may reach the archive.
  put_file(p / "storage.json", R"({"secret":1})");
  put_file(p / "storage.json.invalid-2", R"({"secret":)");
  put_file(p / ".storage.json.tmp-1-1", R"({"secret":1})");
  put_file(p / "sub" / "deep.js", "deep");
  put_file(data / "elsewhere.js", "private");
  fs::create_symlink(data / "elsewhere.js", p / "link.js");
  // This link stays inside the plugin folder, so it is followed and its target's bytes are packed
  // under the link's own name.
  fs::create_symlink(p / "icon.bin", p / "icon-link.bin");
  put_file(data / "secret.txt", "the player's secret");
  // A hard link has no target path to inspect; only the link count of 2 hints at another name
  // elsewhere, so the file is left out.
  fs::create_hard_link(data / "secret.txt", p / "hard.txt");

  std::ostringstream said;
  Result<std::string> archive = zip_plugin_dir(data.path(), "p", real_plugin_file_ops(), said);
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(unzip(*archive), (std::map<std::string, std::string>{{"manifest.json", R"({"id":"p"})"},
                                                                  {"index.js", std::string(100000, 'x')},
                                                                  {"icon.bin", binary},
                                                                  {"icon-link.bin", binary}}));
  EXPECT_LT(archive->size(), 10000u);  // deflated
  const std::string lines = said.str();
  EXPECT_THAT(lines, ::testing::HasSubstr("[plugin] zip of p: skipped \"link.js\", a link to " +
                                          fs::canonical(data / "elsewhere.js").string() + ", outside the folder\n"));
  EXPECT_THAT(lines, ::testing::HasSubstr("[plugin] zip of p: skipped \"hard.txt\", a file with 2 links, which may "
                                          "lie outside the folder\n"));
  // Just the two skipped links are reported; the storage files and the subfolder are left out
  // silently.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

TEST(PluginZip, AnEmptyPluginGivesAnEmptyArchive) {
  ScratchDir data;
  // The folder exists but its one file is excluded, which gives a valid archive without entries,
  // not "Plugin not found".
  put_file(data / "plugins" / "p" / "storage.json", "{}");
  Result<std::string> archive = zip_plugin_dir(data.path(), "p");
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_TRUE(unzip(*archive).empty());
}

TEST(PluginZip, RefusesAndFailsWithItsTexts) {
  ScratchDir data;
  put_file(data / "plugins" / "file", "not a folder");
  put_file(data / "plugins" / "broken" / "index.js", "ok");
  fs::create_symlink("/proc/self/mem", data / "plugins" / "broken" / "mem.js");  // a link leading out
  for (const std::string id : {"", ".", "a..b", "a/b", "a\\b", "c:", "p\t"}) {
    EXPECT_EQ(zip_plugin_dir(data.path(), id).error(), "Invalid plugin ID") << id;
  }
  EXPECT_EQ(zip_plugin_dir(data.path(), "absent").error(), "Plugin not found");
  // The name exists but is no folder, so it gets the system's reason where "absent" gets "Plugin
  // not found".
  EXPECT_EQ(zip_plugin_dir(data.path(), "file").error(), "Failed to read plugin dir: Not a directory");
  std::ostringstream said;
  Result<std::string> archive = zip_plugin_dir(data.path(), "broken", real_plugin_file_ops(), said);
  // One skipped link does not fail the zip; index.js is still packed.
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(unzip(*archive), (std::map<std::string, std::string>{{"index.js", "ok"}}));
  // The text is compared only up to "/proc/" because "self" resolves to the process number, which
  // differs between runs.
  EXPECT_THAT(said.str(), StartsWith("[plugin] zip of broken: skipped \"mem.js\", a link to /proc/"));
}

TEST(ByteArrayJson, SpellsEachByteUnsigned) {
  // Where char is signed, 0x80 and 0xff would print as -128 and -1 without a conversion to
  // unsigned.
  EXPECT_EQ(byte_array_json(std::string("\x00\x7f\x80\xff", 4)), "[0,127,128,255]");
  EXPECT_EQ(byte_array_json(""), "[]");
}

}  // namespace
}  // namespace korvath
