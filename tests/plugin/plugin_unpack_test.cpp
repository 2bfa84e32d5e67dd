// Unpacking downloaded plugin zips: where the plugin is found, which entries are
// written, the faults and caps, and that the temporary folder always goes.
#include "plugin/plugin_unpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugin/plugin_fixture.h"
#include "plugin/plugin_zip.h"
#include "support/scratch_dir.h"
#include "support/zip_fixture.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::build_zip;
using testing::file_text;
using testing::manifest_text;
using testing::put_file;
using testing::RawZipEntry;
using testing::names_in;
using testing::ScratchDir;
using testing::tree;
using testing::ZipMethod;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A deflated archive of these top-level files, made by the upload zip.
std::string deflated_zip(const std::map<std::string, std::string>& files) {
  ScratchDir data;
  for (const auto& [name, bytes] : files) put_file(data / "plugins" / "z" / name, bytes);
  // Made even when `files` is empty: the loop then creates nothing, and zip_plugin_dir answers
  // "Plugin not found" for an absent folder. So deflated_zip({}) yields an archive without
  // entries.
  fs::create_directories(data / "plugins" / "z");
  Result<std::string> archive = zip_plugin_dir(data.path(), "z");
  // EXPECT rather than ASSERT, since a fatal assertion returns void and this helper returns a
  // string.
  EXPECT_TRUE(archive.ok()) << archive.error();
  return archive.ok() ? *archive : "";
}

// Gives each test its own parent for temporary folders, so whatever unpack() finds in temp_ was
// left by the call under test. A test may unpack several archives in turn, as each call must leave
// temp_ empty.
class PluginUnpackTest : public ::testing::Test {
 protected:
  // The unpacked plugin folder's files; the temporary folder must be gone after.
  Result<std::map<std::string, std::string>> unpack(std::string bytes, const ZipLimits& limits = kPluginZipLimits) {
    std::map<std::string, std::string> files;
    {
      // The inner block bounds the life of `unpacked`: its temporary folder goes when it is
      // destroyed, so the check after the block must stay outside.
      Result<UnpackedPlugin> unpacked = unpack_plugin_zip(std::move(bytes), temp_.path(), limits);
      if (!unpacked.ok()) {
        // On failure there is no UnpackedPlugin to clean up later, so the folder has to be gone as
        // soon as the call returns.
        EXPECT_THAT(names_in(temp_.path()), IsEmpty());
        return std::move(unpacked).take_error();
      }
      // Only a prefix is compared, because the plugin folder may be the temporary folder itself or
      // a top folder inside it.
      EXPECT_THAT(unpacked->plugin_dir().string(), StartsWith((temp_ / "korvath-install-").string()));
      files = tree(unpacked->plugin_dir());
    }
    EXPECT_THAT(names_in(temp_.path()), IsEmpty());
    return files;
  }

  ScratchDir temp_;
};

TEST_F(PluginUnpackTest, FindsThePluginAtTheRootOrInOneTopFolder) {
  const std::string manifest = manifest_text("p");
  EXPECT_EQ(*unpack(deflated_zip({{"manifest.json", manifest}, {"index.js", "x"}})),
            (std::map<std::string, std::string>{{"manifest.json", manifest}, {"index.js", "x"}}));

  // Names come out relative to the folder holding the manifest: "p-1.0/lib/a.js" becomes
  // "lib/a.js", and README beside that folder is left out.
  EXPECT_EQ(*unpack(build_zip({{"p-1.0/", ""}, {"p-1.0/manifest.json", manifest}, {"p-1.0/lib/a.js", "a"},
                               {"README", "r"}})),
            (std::map<std::string, std::string>{{"manifest.json", manifest}, {"lib/a.js", "a"}}));

  // The root wins over a folder.
  Result<std::map<std::string, std::string>> both =
      unpack(build_zip({{"sub/manifest.json", manifest_text("sub")}, {"manifest.json", manifest}}));
  ASSERT_TRUE(both.ok()) << both.error();
  // The two manifests carry different ids, so the text shows which was chosen; the one in "sub"
  // comes first in the archive, so entry order does not decide.
  EXPECT_EQ(both->at("manifest.json"), manifest);

  // The search goes one folder deep: "a" holds no manifest itself, and "a/b" is a level too far.
  EXPECT_EQ(unpack(build_zip({{"a/b/manifest.json", manifest}})).error(), "No manifest.json found in zip");
  EXPECT_EQ(unpack(deflated_zip({})).error(), "No manifest.json found in zip");
}

// Refused entries are skipped without failing the archive, so one zip can carry them all beside
// good files. "notes..txt" is dropped too, as two dots anywhere in a name count. In the octal
// modes the leading digits give the file type: 0120000 is a symbolic link, 0010000 a FIFO.
TEST_F(PluginUnpackTest, WritesOnlyPlainFilesAtPlainRelativeNames) {
  const std::string manifest = manifest_text("p");
  Result<std::map<std::string, std::string>> files = unpack(build_zip({
      {"manifest.json", manifest},
      {"../x", "escape"},
      {"a/../b", "escape"},
      {"notes..txt", "dots"},
      {"/abs", "absolute"},
      {"\\back", "backslash"},
      {"C:drive", "drive"},
      {"c:/drive", "drive"},
      {"bell\x07.js", "control"},
      {"link.js", "/etc/passwd", ZipMethod::Stored, false, false, 0120777},
      {"fifo", "", ZipMethod::Stored, false, false, 0010644},
      {"ok.js", "kept"},
      {"dir/ok.js", "kept too"},
  }));
  ASSERT_TRUE(files.ok()) << files.error();
  // A link is never made; a FIFO's mode yields at most a plain file ("tree" lists links too).
  EXPECT_EQ(*files, (std::map<std::string, std::string>{
                        {"manifest.json", manifest}, {"ok.js", "kept"}, {"dir/ok.js", "kept too"}, {"fifo", ""}}));
  // The tree covers only the plugin folder, so "../x" is looked for one level up, where it would
  // land.
  EXPECT_FALSE(fs::exists(temp_ / "x"));
  EXPECT_FALSE(fs::exists(temp_ / "b"));
}

TEST_F(PluginUnpackTest, ReadsEveryCompressionMethod) {
  const std::string text(5000, 'q');
  Result<std::map<std::string, std::string>> files = unpack(build_zip({{"manifest.json", manifest_text("p")},
                                                                       {"stored.js", text, ZipMethod::Stored},
                                                                       {"bzip2.js", text, ZipMethod::Bzip2},
                                                                       {"zstd.js", text, ZipMethod::Zstd}}));
  ASSERT_TRUE(files.ok()) << files.error();
  EXPECT_EQ(files->at("stored.js"), text);
  EXPECT_EQ(files->at("bzip2.js"), text);
  EXPECT_EQ(files->at("zstd.js"), text);
  // The deflated case goes through zip_plugin_dir. A manifest of "{}" is enough here: unpacking
  // needs the file to exist, not to describe a plugin.
  EXPECT_EQ(unpack(deflated_zip({{"manifest.json", "{}"}, {"deflated.js", text}}))->at("deflated.js"), text);
}

TEST_F(PluginUnpackTest, RefusesDamagedArchivesAndBombs) {
  const std::string manifest = manifest_text("p");
  EXPECT_THAT(unpack("this is not a zip").error(), StartsWith("Invalid zip file: "));
  // Stored data has no compressed structure to break, so the archive opens and the damage shows
  // only when the entry is written out.
  RawZipEntry damaged{"index.js", "some script", ZipMethod::Stored};
  damaged.flip_byte = true;
  EXPECT_THAT(unpack(build_zip({{"manifest.json", manifest}, damaged})).error(), StartsWith("Failed to write file: "));
  // An entry that cannot be read fails the whole archive, unlike a refused name, which is skipped.
  EXPECT_THAT(unpack(build_zip({{"manifest.json", manifest}, {"x", "data", ZipMethod::WavPack}})).error(),
              StartsWith("Failed to write file: "));
  // "a" is written as a file before "a/b" needs it as a folder. The archive has no manifest
  // either, so this error also shows that writing comes before the manifest search.
  EXPECT_EQ(unpack(build_zip({{"a", "file"}, {"a/b", "under a file"}})).error(), "Failed to create dir: Not a directory");

  const ZipLimits small{.max_entries = 4, .max_entry_bytes = 1024 * 1024, .max_total_bytes = 2 * 1024 * 1024};
  const std::string zeros(4 * 1024 * 1024, '\0');
  const std::string bomb = deflated_zip({{"manifest.json", manifest}, {"bomb.bin", zeros}});
  // 4 MiB packed into under 64 KiB: the caps must count unpacked bytes, as the archive's own size
  // would pass them.
  ASSERT_LT(bomb.size(), 64u * 1024);
  EXPECT_EQ(unpack(bomb, small).error(), "Plugin zip is too large: bomb.bin unpacks to more than 1 MiB");
  const std::string mib(1024 * 1024, 'm');
  // Each file is exactly 1 MiB, which the entry cap allows; two reach 2 MiB, also allowed, and the
  // third goes over the total.
  EXPECT_EQ(unpack(deflated_zip({{"a", mib}, {"b", mib}, {"c", mib}}), small).error(),
            "Plugin zip is too large: the archive unpacks to more than 2 MiB");
  // Empty files add no bytes, so only the count can trip: five entries against a cap of four.
  EXPECT_EQ(unpack(deflated_zip({{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}}), small).error(),
            "Plugin zip is too large: the archive holds more than 4 entries");
}

TEST(PlainEntryName, RefusesEveryNameThatCouldLeaveTheFolder) {
  for (const char* name : {"a", "a/b.js", "dir/", ".hidden", "a.b"}) EXPECT_TRUE(is_plain_entry_name(name)) << name;
  // Covers leading slashes of both kinds, drive colons, two dots anywhere (even the harmless
  // "a..b") and control characters, including 0x7f.
  for (const char* name : {"", "/a", "\\a", "C:a", "z:", "..", "a/..", "a..b", "a\tb", "a\x7f"}) {
    EXPECT_FALSE(is_plain_entry_name(name)) << name;
  }
}

}  // namespace
}  // namespace korvath
