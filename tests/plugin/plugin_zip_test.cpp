// The upload zip, read back with the zip reader.
#include "plugin/plugin_zip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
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

std::map<std::string, std::string> unzip(const std::string& bytes) {
  std::map<std::string, std::string> entries;
  Result<ZipReader> reader = ZipReader::open(bytes);
  EXPECT_TRUE(reader.ok()) << reader.error();
  if (!reader.ok()) return entries;
  for (;;) {
    Result<std::optional<std::string>> name = reader->next_entry();
    EXPECT_TRUE(name.ok()) << name.error();
    if (!name.ok() || !*name) return entries;
    Result<std::string> data = reader->read_data();
    EXPECT_TRUE(data.ok()) << data.error();
    entries[**name] = data.ok() ? *data : "";
  }
}

TEST(PluginZip, HoldsTheTopLevelFilesWithoutStorage) {
  ScratchDir data;
  const fs::path p = data / "plugins" / "p";
  const std::string binary("\x00\x01\xff\r\n", 5);
  put_file(p / "manifest.json", R"({"id":"p"})");
  put_file(p / "index.js", std::string(100000, 'x'));
  put_file(p / "icon.bin", binary);
  put_file(p / "storage.json", R"({"secret":1})");
  put_file(p / "sub" / "deep.js", "deep");
  put_file(data / "elsewhere.js", "linked");
  fs::create_symlink(data / "elsewhere.js", p / "link.js");

  Result<std::string> archive = zip_plugin_dir(data.path(), "p");
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(unzip(*archive), (std::map<std::string, std::string>{{"manifest.json", R"({"id":"p"})"},
                                                                  {"index.js", std::string(100000, 'x')},
                                                                  {"icon.bin", binary},
                                                                  {"link.js", "linked"}}));
  EXPECT_LT(archive->size(), 10000u);  // deflated
}

TEST(PluginZip, AnEmptyPluginGivesAnEmptyArchive) {
  ScratchDir data;
  put_file(data / "plugins" / "p" / "storage.json", "{}");
  Result<std::string> archive = zip_plugin_dir(data.path(), "p");
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_TRUE(unzip(*archive).empty());
}

TEST(PluginZip, RefusesAndFailsWithItsTexts) {
  ScratchDir data;
  put_file(data / "plugins" / "file", "not a folder");
  put_file(data / "plugins" / "broken" / "index.js", "ok");
  fs::create_symlink("/proc/self/mem", data / "plugins" / "broken" / "mem.js");  // a file that cannot be read
  for (const std::string id : {"", ".", "a..b", "a/b", "a\\b", "c:", "p\t"}) {
    EXPECT_EQ(zip_plugin_dir(data.path(), id).error(), "Invalid plugin ID") << id;
  }
  EXPECT_EQ(zip_plugin_dir(data.path(), "absent").error(), "Plugin not found");
  EXPECT_EQ(zip_plugin_dir(data.path(), "file").error(), "Failed to read plugin dir: Not a directory");
  EXPECT_THAT(zip_plugin_dir(data.path(), "broken").error(), StartsWith("Failed to read mem.js: "));
}

TEST(ByteArrayJson, SpellsEachByteUnsigned) {
  EXPECT_EQ(byte_array_json(std::string("\x00\x7f\x80\xff", 4)), "[0,127,128,255]");
  EXPECT_EQ(byte_array_json(""), "[]");
}

}  // namespace
}  // namespace korvath
