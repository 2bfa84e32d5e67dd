// The built-in plugin sync against fixture folders with controlled modification
// times, and faults injected through the file operations.
#include "plugin/builtin_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::past_time;
using testing::put_file;
using testing::put_file_at;
using testing::ScratchDir;
using ::testing::ElementsAre;

// Keeps the shipped side and the player's side in separate scratch folders:
// base_/builtin-plugins/PLUGIN/FILE is the source of a sync and data_/plugins/PLUGIN/FILE its
// destination. A test lays out files on either side, calls sync and inspects the destination.
class BuiltinSyncTest : public ::testing::Test {
 protected:
  fs::path source(const std::string& plugin, const std::string& file) const {
    return base_ / "builtin-plugins" / plugin / file;
  }
  fs::path dest(const std::string& plugin, const std::string& file) const {
    return data_ / "plugins" / plugin / file;
  }
  // Uses the real file operations unless a test passes its own, which is how faults get in.
  Status sync(const PluginFileOps& ops = real_plugin_file_ops()) {
    return sync_builtin_plugins(data_.path(), base_.path(), ops);
  }

  ScratchDir base_;
  ScratchDir data_;
};

TEST_F(BuiltinSyncTest, AFreshDataFolderGetsEveryTopLevelFileWithItsTime) {
  put_file_at(source("map", "manifest.json"), "{}", past_time(1));
  put_file_at(source("map", "index.js"), "map", past_time(2));
  put_file_at(source("map", "storage.json"), R"({"zoom":1})", past_time(3));
  put_file(source("map", "assets/tile.png"), "png");
  put_file_at(source("chat", "index.js"), "chat", past_time(4));
  put_file(base_ / "builtin-plugins" / "README.txt", "loose");

  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(file_text(dest("map", "index.js")), "map");
  EXPECT_EQ(file_text(dest("map", "storage.json")), R"({"zoom":1})");
  EXPECT_EQ(file_text(dest("chat", "index.js")), "chat");
  // The copy must carry the source's time, not the time of copying. Comparing for equality works
  // because past_time keeps one base for the whole run, so past_time(2) gives the same value here
  // as it did when the file was written.
  EXPECT_EQ(fs::last_write_time(dest("map", "index.js")), past_time(2));
  EXPECT_EQ(fs::last_write_time(dest("chat", "index.js")), past_time(4));
  // Subfolders of a plugin are not copied, and a loose file beside the plugin folders is not taken
  // for a plugin.
  EXPECT_FALSE(fs::exists(dest("map", "assets")));
  EXPECT_FALSE(fs::exists(data_ / "plugins" / "README.txt"));
}

// Places the destination one second before, level with and one second after a source time of 10;
// just the first is replaced.
TEST_F(BuiltinSyncTest, CopiesOnlyWhatIsStrictlyOlderThanTheShippedFile) {
  put_file_at(source("p", "older.js"), "shipped", past_time(10));
  put_file_at(dest("p", "older.js"), "player's", past_time(9));
  put_file_at(source("p", "equal.js"), "shipped", past_time(10));
  put_file_at(dest("p", "equal.js"), "player's", past_time(10));
  put_file_at(source("p", "newer.js"), "shipped", past_time(10));
  put_file_at(dest("p", "newer.js"), "player's", past_time(11));
  // storage.json is exempt from the time rule: the shipped one is 99 seconds newer, yet the
  // existing one stays. It is copied only where the destination has none, as in the fresh-folder
  // test.
  put_file_at(source("p", "storage.json"), "shipped", past_time(100));
  put_file_at(dest("p", "storage.json"), "player's", past_time(1));
  put_file(dest("p", "dropped.js"), "no longer shipped");

  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(file_text(dest("p", "older.js")), "shipped");
  EXPECT_EQ(fs::last_write_time(dest("p", "older.js")), past_time(10));
  EXPECT_EQ(file_text(dest("p", "equal.js")), "player's");
  EXPECT_EQ(file_text(dest("p", "newer.js")), "player's");
  EXPECT_EQ(file_text(dest("p", "storage.json")), "player's");
  EXPECT_EQ(file_text(dest("p", "dropped.js")), "no longer shipped");

  // The copy's time is the source's, so an unchanged source is not copied again.
  put_file_at(dest("p", "older.js"), "edited after the copy", past_time(10));
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(file_text(dest("p", "older.js")), "edited after the copy");
}

// Times of names listed in `unreadable` cannot be read; copies to names listed in
// `failing` fail.
class FaultyOps : public PluginFileOps {
 public:
  std::set<std::string> unreadable, failing;
  Result<fs::file_time_type> modification_time(const fs::path& path) const override {
    // Matches the bare file name, so the time is unreadable on the shipped side and on the
    // player's side alike. Other names go to the real operation.
    if (unreadable.count(path.filename().string())) return make_error("injected");
    return PluginFileOps::modification_time(path);
  }
  Status copy_file(const fs::path& from, const fs::path& to) const override {
    if (failing.count(to.filename().string())) return make_error("injected");
    return PluginFileOps::copy_file(from, to);
  }
};

// The player's a.js is newer and would normally be kept, so its replacement shows that an unknown
// time counts as a reason to copy. The failed b.js leaves the overall status ok and does not keep
// c.js from being copied, whichever of the two the folder walk meets first.
TEST_F(BuiltinSyncTest, AnUnreadableTimeCopiesAndAFailedCopySkipsOnlyThatFile) {
  put_file_at(source("p", "a.js"), "shipped a", past_time(1));
  put_file_at(dest("p", "a.js"), "player's a", past_time(5));
  put_file_at(source("p", "b.js"), "shipped b", past_time(1));
  put_file_at(source("p", "c.js"), "shipped c", past_time(1));
  FaultyOps ops;
  ops.unreadable = {"a.js"};
  ops.failing = {"b.js"};
  ASSERT_TRUE(sync(ops).ok());
  EXPECT_EQ(file_text(dest("p", "a.js")), "shipped a");
  EXPECT_FALSE(fs::exists(dest("p", "b.js")));
  EXPECT_EQ(file_text(dest("p", "c.js")), "shipped c");
}

TEST_F(BuiltinSyncTest, AFolderThatCannotBeMadeEndsTheSyncAfterTheEarlierOnes) {
  for (const char* name : {"one", "two", "three"}) put_file(source(name, "index.js"), name);
  // Directory iteration order is unspecified, so the test records it instead of assuming one. The
  // checks below rely on the sync walking the unchanged folder in this same order.
  std::vector<std::string> walk;
  for (const auto& entry : fs::directory_iterator(base_ / "builtin-plugins")) {
    walk.push_back(entry.path().filename().string());
  }
  // A plain file under the second plugin's name makes creating its folder fail, with one plugin
  // already done and one still to come.
  put_file(data_ / "plugins" / walk[1], "a file where the folder belongs");

  Status synced = sync();
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(synced.error(), "Failed to create plugin dir " + walk[1] + ": Not a directory");
  EXPECT_TRUE(fs::exists(dest(walk[0], "index.js")));
  EXPECT_FALSE(fs::exists(data_ / "plugins" / walk[2]));
}

// A missing builtin-plugins folder is a success with nothing to do, and not even the plugins
// folder is made. Something at that path that cannot be listed is an error instead.
TEST_F(BuiltinSyncTest, WithoutShippedPluginsNothingIsCreated) {
  ASSERT_TRUE(sync().ok());
  EXPECT_FALSE(fs::exists(data_ / "plugins"));

  put_file(base_ / "builtin-plugins", "a file");
  Status unreadable = sync();
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "Failed to read builtin-plugins dir: Not a directory");
}

TEST(BuiltinPluginBases, PrefersUpThenResourceAndAddsTheDevelopmentFolderLast) {
  ScratchDir resource, dev_parent;
  const fs::path dev = dev_parent / "src";
  fs::create_directories(dev);
  EXPECT_TRUE(builtin_plugin_bases(resource.path(), dev).empty());
  EXPECT_TRUE(builtin_plugin_bases(std::nullopt, std::nullopt).empty());

  fs::create_directories(resource / "builtin-plugins");
  // A folder qualifies as a base by containing builtin-plugins; until the line above, neither
  // candidate did, and the result was empty.
  EXPECT_THAT(builtin_plugin_bases(resource.path(), dev), ElementsAre(resource.path()));
  fs::create_directories(resource / "_up_" / "builtin-plugins");
  fs::create_directories(dev_parent / "builtin-plugins");
  // The resource folder still qualifies, but _up_ takes its place and is not added to it.
  // ElementsAre checks order as well as content, and the development base is expected as spelled,
  // with its trailing .. left unresolved.
  EXPECT_THAT(builtin_plugin_bases(resource.path(), dev), ElementsAre(resource / "_up_", dev / ".."));
  EXPECT_THAT(builtin_plugin_bases(std::nullopt, dev), ElementsAre(dev / ".."));
}

TEST(BuiltinPluginBases, TheDevelopmentCopyRunsSecondAndReplacesOnlyNewerFiles) {
  ScratchDir resource, dev_parent, data;
  put_file_at(resource / "builtin-plugins" / "p" / "a.js", "resource a", past_time(10));
  put_file_at(resource / "builtin-plugins" / "p" / "b.js", "resource b", past_time(10));
  put_file_at(dev_parent / "builtin-plugins" / "p" / "a.js", "dev a", past_time(20));
  put_file_at(dev_parent / "builtin-plugins" / "p" / "b.js", "dev b", past_time(5));
  fs::create_directories(dev_parent / "src");
  // The order of the bases matters here. The first pass leaves both files with time 10; in the
  // second, a.js with time 20 replaces its copy and b.js with time 5 does not. This works because
  // copies keep the source's time: stamped with the present, they would look newer than both
  // development files, whose times lie about thirty days back.
  for (const fs::path& base : builtin_plugin_bases(resource.path(), dev_parent / "src")) {
    ASSERT_TRUE(sync_builtin_plugins(data.path(), base).ok());
  }
  EXPECT_EQ(file_text(data / "plugins" / "p" / "a.js"), "dev a");
  EXPECT_EQ(file_text(data / "plugins" / "p" / "b.js"), "resource b");
}

}  // namespace
}  // namespace korvath
