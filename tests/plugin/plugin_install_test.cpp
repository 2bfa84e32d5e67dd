// Installing plugins from folders and taking them out.
#include "plugin/plugin_install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/plugin_fixture.h"
#include "support/ended_process.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::manifest_text;
using testing::put_file;
using testing::put_plugin;
using testing::names_in;
using testing::ScratchDir;
using testing::tree;
using ::testing::IsEmpty;

// Each test runs on a new fixture object, so it starts with its own data folder, its own sources
// folder and empty diagnostics. An install has two halves: stage prepares it from a source folder,
// and swap_in puts the result into the plugins folder. Most tests go through install, which chains
// them; those that need something to happen in between call stage and swap_in themselves.
class PluginInstallTest : public ::testing::Test {
 protected:
  Result<StagedInstall> stage(const fs::path& source, const PluginFileOps& ops = real_plugin_file_ops()) {
    return stage_plugin_install(data_.path(), source, {}, ops, diagnostics_);
  }
  // An error of either half comes back as the result, so a test compares the message without
  // saying which half refused. The staged and swapped objects are locals, so both are destroyed
  // before the caller looks at the disk; the checks that only "plugins" is left in the data folder
  // count on that.
  Result<PluginManifest> install(const fs::path& source, const PluginFileOps& ops = real_plugin_file_ops()) {
    KORVATH_TRY(StagedInstall staged, stage(source, ops));
    KORVATH_TRY(SwappedInstall swapped, staged.swap_in(times_));
    return swapped.manifest;
  }
  // Takes the plugin out and deletes its folder at once.
  Status remove(std::string_view id) {
    // The folder taken out belongs to this local, and its destruction at the return is what
    // deletes it. A test that wants to look inside the folder must call take_out_plugin itself and
    // hold on to the result.
    KORVATH_TRY(std::optional<TemporaryFolder> removed, take_out_plugin(data_.path(), id));
    return {};
  }
  // Only builds the path and checks nothing, so tests also use it to place a plugin by hand where
  // an install would refuse it or would not produce the state they need.
  fs::path installed(const std::string& id) const { return data_ / "plugins" / id; }

  ScratchDir data_;
  ScratchDir sources_;
  InstalledFileTimes times_;
  // Gathers the lines of all stagings in a test and is not cleared between them, so exact
  // comparisons and line counts have to come before any further install adds to it.
  std::ostringstream diagnostics_;
};

// The source folder is called "anything" while the plugin lands under "map": the installed folder
// takes its name from the manifest's id, not from where the files came from.
TEST_F(PluginInstallTest, AFirstInstallCopiesTheTopLevelFilesWithInitialStorage) {
  const fs::path src = sources_ / "anything";
  put_plugin(src, "map");
  put_file(src / "storage.json", R"({"zoom":2})");
  put_file(src / "docs" / "guide.md", "not installed");

  Result<PluginManifest> manifest = install(src);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->id, "map");
  EXPECT_EQ(manifest->name, "Plugin map");
  // The map holds the whole content of the installed folder by relative path, so equality also
  // proves that nothing else arrived. Here that covers docs/guide.md, which sits in a subfolder of
  // the source.
  EXPECT_EQ(tree(installed("map")), (std::map<std::string, std::string>{
                                        {"manifest.json", manifest_text("map")},
                                        {"index.js", "// map 1.0.0\n"},
                                        {"storage.json", R"({"zoom":2})"}}));
  EXPECT_THAT(names_in(data_.path()), ::testing::ElementsAre("plugins"));  // nothing staged is left
}

// A reinstall is a merge, not a replacement of the folder. index.js goes from 1.0.0 to 2.0.0,
// new.js is added and old.js stays although v2 lacks it. storage.json is the exception to "the new
// file wins": the installed one is kept over the shipped one.
TEST_F(PluginInstallTest, AReinstallReplacesChangedFilesAndKeepsTheRest) {
  const fs::path v1 = sources_ / "v1";
  put_plugin(v1, "map");
  put_file(v1 / "old.js", "only in v1");
  ASSERT_TRUE(install(v1).ok());
  // These two are written after the install, as use of the plugin would leave them. Neither comes
  // from v1, so they can only survive the reinstall if it carries over what it finds in the
  // installed folder.
  put_file(installed("map") / "storage.json", R"({"player":true})");
  put_file(installed("map") / "cache" / "tiles.bin", "kept");

  const fs::path v2 = sources_ / "v2";
  put_plugin(v2, "map", "", "2.0.0");
  put_file(v2 / "new.js", "only in v2");
  put_file(v2 / "storage.json", R"({"shipped":true})");
  Result<PluginManifest> manifest = install(v2);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, "2.0.0");
  EXPECT_EQ(tree(installed("map")), (std::map<std::string, std::string>{
                                        {"manifest.json", manifest_text("map", "", "2.0.0")},
                                        {"index.js", "// map 2.0.0\n"},
                                        {"old.js", "only in v1"},
                                        {"new.js", "only in v2"},
                                        {"storage.json", R"({"player":true})"},
                                        {"cache/tiles.bin", "kept"}}));
}

TEST_F(PluginInstallTest, RefusesBadSourcesAndManifestsWithoutCreatingAnything) {
  struct Case {
    std::string folder, manifest, error;
  };
  // The text is 21 characters long, and the missing field is noticed only at the closing brace,
  // hence "column 21" in the expected error.
  const std::string no_version = R"({"id":"x","name":"X"})";
  // The NUL and newline ids are written as JSON escapes, so the manifest's text is valid and the
  // id check has to work on the decoded characters. The latin1 case fails earlier: a lone E9 byte
  // followed by a quote is not UTF-8, so the text is refused before it is parsed.
  const std::vector<Case> cases = {
      {"builtin", manifest_text("b", R"(,"builtin":true)"), "Cannot install a plugin marked as builtin"},
      {"empty-id", manifest_text(""), "Invalid plugin ID"},
      {"dot-id", manifest_text("."), "Invalid plugin ID"},
      {"slash-id", manifest_text("a/b"), "Invalid plugin ID"},
      {"colon-id", manifest_text("c:x"), "Invalid plugin ID"},
      {"dots-id", manifest_text("a..b"), "Invalid plugin ID"},
      {"nul-id", manifest_text("\\u0000"), "Invalid plugin ID"},
      {"newline-id", manifest_text("a\\nb"), "Invalid plugin ID"},
      {"no-version", no_version, "Invalid manifest.json: missing field `version` at line 1 column 21"},
      {"latin1", manifest_text("caf\xE9"), "Failed to read manifest.json: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    put_file(sources_ / c.folder / "manifest.json", c.manifest);
    Result<PluginManifest> manifest = install(sources_ / c.folder);
    ASSERT_FALSE(manifest.ok());
    EXPECT_EQ(manifest.error(), c.error);
  }
  fs::create_directories(sources_ / "no-manifest");
  EXPECT_EQ(install(sources_ / "no-manifest").error(), "No manifest.json found in selected folder");
  EXPECT_EQ(install(sources_ / "missing").error(), "Source is not a directory");
  // Uses the manifest file that the "builtin" case of the loop wrote: the path exists but is a
  // file, which gives the same error as a path that does not exist.
  EXPECT_EQ(install(sources_ / "builtin" / "manifest.json").error(), "Source is not a directory");
  // A path ends at NUL: "<sources>/no-version\0x" must not install "<sources>/good".
  put_file(sources_ / "good" / "manifest.json", manifest_text("good"));
  // The NUL is added as a counted string because a plain literal would end at it. The std::string
  // then holds ".../good", NUL and "x", while a system call given its characters would stop at
  // ".../good", a valid plugin.
  const std::string with_nul = (sources_ / "good").string() + std::string(1, '\0') + "x";
  EXPECT_EQ(install(with_nul).error(), "Source is not a directory");
  // One check at the end covers all the refusals above: had any of them got as far as creating the
  // plugins folder, it would still be here.
  EXPECT_FALSE(fs::exists(data_ / "plugins"));
}

TEST_F(PluginInstallTest, ABuiltinPluginCannotBeReplaced) {
  // Placed by hand, since an install refuses a manifest marked builtin. The source below carries
  // no such mark, so it is the installed manifest that has to decide.
  put_plugin(installed("core"), "core", R"(,"builtin":true)");
  const std::map<std::string, std::string> before = tree(installed("core"));
  put_plugin(sources_ / "impostor", "core", "", "9.9.9");
  EXPECT_EQ(install(sources_ / "impostor").error(), "Cannot install over a builtin plugin");
  EXPECT_EQ(tree(installed("core")), before);
}

// The slow part runs first and leaves the plugin folder alone; what happens to the
// plugin meanwhile (a stored value, another install, a removal) is kept by the swap.
TEST_F(PluginInstallTest, StagingTouchesNoPluginFolderAndTheSwapKeepsWhatHappenedMeanwhile) {
  put_plugin(sources_ / "v1", "map");
  put_file(sources_ / "v1" / "storage.json", R"({"shipped":1})");
  ASSERT_TRUE(install(sources_ / "v1").ok());
  const std::map<std::string, std::string> v1 = tree(installed("map"));

  put_plugin(sources_ / "v2", "map", "", "2.0.0");
  put_file(sources_ / "v2" / "a.js", "from v2");
  put_plugin(sources_ / "v3", "map", "", "3.0.0");
  put_file(sources_ / "v3" / "b.js", "from v3");
  // Both are staged while version 1 is installed, and neither has seen the other. That a.js from
  // v2 is still there after the third version goes in shows that the merge with the installed
  // folder is made at the swap, not during staging.
  Result<StagedInstall> second = stage(sources_ / "v2");
  Result<StagedInstall> third = stage(sources_ / "v3");
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(tree(installed("map")), v1);

  // Written after both stagings and before both swaps. A swap working from a copy of the store
  // taken at staging time would bring back the shipped value and lose this one.
  put_file(installed("map") / "storage.json", R"({"player":2})");
  ASSERT_TRUE(second->swap_in(times_).ok());
  ASSERT_TRUE(third->swap_in(times_).ok());
  EXPECT_EQ(tree(installed("map")), (std::map<std::string, std::string>{
                                        {"manifest.json", manifest_text("map", "", "3.0.0")},
                                        {"index.js", "// map 3.0.0\n"},
                                        {"a.js", "from v2"},
                                        {"b.js", "from v3"},
                                        {"storage.json", R"({"player":2})"}}));

  // Staged over an installed plugin that is gone by the time of the swap. The swap must then
  // succeed as a first install would, rather than fail for want of an old folder to move away.
  Result<StagedInstall> after_removal = stage(sources_ / "v2");
  ASSERT_TRUE(after_removal.ok());
  ASSERT_TRUE(remove("map").ok());
  ASSERT_TRUE(after_removal->swap_in(times_).ok());
  EXPECT_EQ(file_text(installed("map") / "a.js"), "from v2");
  // second, third and after_removal are still in scope here, so their staging folders must have
  // been used up by the swaps themselves and not merely deleted by destructors at the end of the
  // test.
  EXPECT_THAT(names_in(data_.path()), ::testing::ElementsAre("plugins"));
}

// A link among the source's files is copied only when it leads to a file inside the
// source folder; the others are skipped with a line naming them.
TEST_F(PluginInstallTest, LinksLeadingOutOfTheSourceFolderAreSkippedWithALine) {
  const fs::path src = sources_ / "linky";
  put_plugin(src, "linky");
  put_file(src / "real.txt", "inside");
  put_file(sources_ / "private.txt", "the player's secret");
  // Four kinds of link: an absolute one to a file inside the source, an absolute and a relative
  // one to a file outside, and one whose target was never created. The relative target is resolved
  // from the link's own folder, so "../private.txt" is the file next to src.
  fs::create_symlink(src / "real.txt", src / "alias.txt");
  fs::create_symlink(sources_ / "private.txt", src / "notes.txt");
  fs::create_symlink("../private.txt", src / "relative.txt");
  fs::create_symlink(src / "gone.txt", src / "broken.txt");

  ASSERT_TRUE(install(src).ok());
  EXPECT_EQ(tree(installed("linky")), (std::map<std::string, std::string>{
                                          {"manifest.json", manifest_text("linky")},
                                          {"index.js", "// linky 1.0.0\n"},
                                          {"real.txt", "inside"},
                                          {"alias.txt", "inside"}}));
  // The content is copied, not the link. A copied link would keep pointing into the source folder
  // and break once that folder is moved or deleted.
  EXPECT_FALSE(fs::is_symlink(installed("linky") / "alias.txt"));
  const std::string said = diagnostics_.str();
  const std::string outside = ", outside the folder\n";
  // The message names the resolved target, so the expected path is made canonical too; otherwise a
  // scratch folder that is itself reached through a link would make the comparison fail.
  EXPECT_THAT(said, ::testing::HasSubstr("[plugin] install of linky: skipped \"notes.txt\", a link to " +
                                         fs::canonical(sources_ / "private.txt").string() + outside));
  EXPECT_THAT(said, ::testing::HasSubstr("[plugin] install of linky: skipped \"relative.txt\", a link to " +
                                         fs::canonical(sources_ / "private.txt").string() + outside));
  EXPECT_THAT(said, ::testing::HasSubstr("[plugin] install of linky: skipped \"broken.txt\", a link that leads nowhere\n"));
  // Three skipped links give three lines, so alias.txt, which was copied, is not reported.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3);
}

// A file with more than one link may be a hard link to a file outside the folder:
// it is skipped like a link leading out. A manifest that would be skipped so is
// refused, since the plugin installed would not be the one read.
TEST_F(PluginInstallTest, HardLinksAreSkippedAndAManifestLeadingOutIsRefused) {
  const fs::path src = sources_ / "hard";
  put_plugin(src, "hard");
  put_file(sources_ / "private.txt", "the player's secret");
  // Both names now belong to one file with a link count of 2. Unlike a symbolic link, neither name
  // tells where the other one is, so the count alone has to decide.
  fs::create_hard_link(sources_ / "private.txt", src / "notes.txt");
  ASSERT_TRUE(install(src).ok());
  EXPECT_EQ(tree(installed("hard")), (std::map<std::string, std::string>{
                                         {"manifest.json", manifest_text("hard")}, {"index.js", "// hard 1.0.0\n"}}));
  EXPECT_EQ(diagnostics_.str(),
            "[plugin] install of hard: skipped \"notes.txt\", a file with 2 links, which may lie outside the folder\n");

  put_file(sources_ / "elsewhere" / "manifest.json", manifest_text("hard", "", "2.0.0"));
  const fs::path linked = sources_ / "linked";
  put_file(linked / "index.js", "// v2\n");
  fs::create_symlink(sources_ / "elsewhere" / "manifest.json", linked / "manifest.json");
  const fs::path hard = sources_ / "hard-manifest";
  put_file(hard / "index.js", "// v2\n");
  // Brings the manifest's link count to 2, the number in the error below; the symbolic link made
  // before adds nothing to it. Both sources name the id "hard", so accepting either would have
  // changed the installed plugin.
  fs::create_hard_link(sources_ / "elsewhere" / "manifest.json", hard / "manifest.json");
  const std::map<std::string, std::string> before = tree(installed("hard"));
  const std::string real = fs::canonical(sources_ / "elsewhere" / "manifest.json").string();
  EXPECT_EQ(install(linked).error(), "Cannot install manifest.json, a link to " + real +
                                         ", outside the folder: put the file itself in the plugin's folder");
  EXPECT_EQ(install(hard).error(), "Cannot install manifest.json, a file with 2 links, which may lie outside the "
                                   "folder: put the file itself in the plugin's folder");
  EXPECT_EQ(tree(installed("hard")), before);

  // A link to the manifest inside the folder installs it as a file.
  const fs::path inner = sources_ / "inner";
  put_plugin(inner, "inner");
  fs::rename(inner / "manifest.json", inner / "real-manifest.json");
  // The target is relative and stays within the folder, so unlike the two sources above this one
  // is accepted, and the link's content is what gets installed under the name manifest.json.
  fs::create_symlink("real-manifest.json", inner / "manifest.json");
  ASSERT_TRUE(install(inner).ok());
  EXPECT_FALSE(fs::is_symlink(installed("inner") / "manifest.json"));
  EXPECT_EQ(file_text(installed("inner") / "manifest.json"), manifest_text("inner"));
}

// A store kept aside is the player's: a source's copies under those names (which
// would leave no name for the player's next one) are never installed, and the
// installed plugin's own copies stay through a reinstall.
TEST_F(PluginInstallTest, StoresKeptAsideAreNeverInstalledAndTheInstalledOnesStay) {
  const fs::path src = sources_ / "shipped";
  put_plugin(src, "bad");
  put_file(src / "storage.json", "[not a store");
  put_file(src / "storage.json.invalid", "shipped");
  // Together with the plain ".invalid" name this ships a hundred names for stores kept aside. The
  // next line adds a name in the form of a store's temporary file, which must not be installed
  // either.
  for (int n = 2; n <= 100; ++n) put_file(src / ("storage.json.invalid-" + std::to_string(n)), "shipped");
  put_file(src / ".storage.json.tmp-1-1", "shipped");
  ASSERT_TRUE(install(src).ok());
  // storage.json is installed although it does not parse: an install copies the shipped store
  // without judging its content.
  EXPECT_EQ(tree(installed("bad")), (std::map<std::string, std::string>{{"manifest.json", manifest_text("bad")},
                                                                        {"index.js", "// bad 1.0.0\n"},
                                                                        {"storage.json", "[not a store"}}));
  EXPECT_THAT(diagnostics_.str(), ::testing::HasSubstr(
                                      "[plugin] install of bad: skipped \"storage.json.invalid-100\", a store kept "
                                      "aside is never installed\n"));

  put_file(installed("bad") / "storage.json.invalid", "the player's");
  ASSERT_TRUE(install(src).ok());
  EXPECT_EQ(file_text(installed("bad") / "storage.json.invalid"), "the player's");
  // The four are manifest.json, index.js, storage.json and the player's storage.json.invalid, so
  // the second install brought in none of the shipped copies.
  EXPECT_EQ(names_in(installed("bad")).size(), 4u);
}

// Real file operations except for one: a copy whose destination has the chosen file name fails
// with a fixed error. Other files are really copied, so a staging can break down with part of its
// files already in place.
class FailingCopy : public PluginFileOps {
 public:
  std::string name;
  Status copy_file(const fs::path& from, const fs::path& to) const override {
    if (to.filename() == name) return make_error("disk full");
    return PluginFileOps::copy_file(from, to);
  }
};

TEST_F(PluginInstallTest, AFailedCopyLeavesTheInstalledVersionWhole) {
  put_plugin(sources_ / "v1", "map");
  put_file(sources_ / "v1" / "b.js", "v1 b");
  ASSERT_TRUE(install(sources_ / "v1").ok());
  const std::map<std::string, std::string> before = tree(installed("map"));

  put_plugin(sources_ / "v2", "map", "", "2.0.0");
  put_file(sources_ / "v2" / "b.js", "v2 b");
  FailingCopy ops;
  ops.name = "b.js";
  Result<PluginManifest> failed = install(sources_ / "v2", ops);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to copy \"b.js\": disk full");
  EXPECT_EQ(tree(installed("map")), before);
  // The half-filled staging folder is gone as well. A failed staging has to clean up after itself,
  // since its caller gets only an error and no object that could do it.
  EXPECT_THAT(names_in(data_.path()), ::testing::ElementsAre("plugins"));
}

TEST_F(PluginInstallTest, InstallingFromTheInstalledFolderLeavesItIntact) {
  put_plugin(sources_ / "v1", "map");
  ASSERT_TRUE(install(sources_ / "v1").ok());
  put_file(installed("map") / "storage.json", R"({"k":1})");
  const std::map<std::string, std::string> before = tree(installed("map"));
  // Source and destination are one folder here, so an install that moved or emptied the
  // destination before reading the source would destroy the plugin. The comparison includes
  // storage.json, which the player's side wrote.
  Result<PluginManifest> again = install(installed("map"));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, "map");
  EXPECT_EQ(tree(installed("map")), before);

  // Also when the plugin folder is a link to the author's working folder.
  put_plugin(sources_ / "work", "dev");
  // Installing "work" now leads back to the same folder through the link. The link must remain: a
  // real folder put in its place would cut the plugin off from the files its author is editing.
  fs::create_symlink(sources_ / "work", installed("dev"));
  ASSERT_TRUE(install(sources_ / "work").ok());
  EXPECT_TRUE(fs::is_symlink(installed("dev")));
}

TEST_F(PluginInstallTest, RemoveDeletesOnlyThatPluginAndNeverABuiltinOne) {
  put_plugin(installed("a"), "a");
  put_plugin(installed("core"), "core", R"(,"builtin":true)");
  // Neither this manifest, which does not parse, nor the folder without one can say that it is
  // builtin. Both must stay removable, or a damaged plugin could never be taken out.
  put_file(installed("broken") / "manifest.json", "{");
  fs::create_directories(installed("bare"));
  put_plugin(sources_ / "work", "linked");
  fs::create_symlink(sources_ / "work", installed("linked"));

  // Each of these must be refused before a path is built from it: "" and "a/.." would name the
  // plugins folder itself, and ".." the whole data folder. The NUL needs the counted constructor,
  // as a plain literal would give an empty string.
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "a/..", "a\\b", "c:", std::string("\0", 1), "\x7f"}) {
    EXPECT_EQ(remove(id).error(), "Invalid plugin ID");
  }
  EXPECT_EQ(remove("core").error(), "Cannot uninstall a builtin plugin");
  EXPECT_TRUE(remove("not-installed").ok());
  // All five folders set up above are still there: the refused ids, the builtin plugin and the id
  // that is not installed removed nothing.
  EXPECT_EQ(names_in(data_ / "plugins").size(), 5u);

  for (const char* id : {"a", "broken", "bare", "linked"}) {
    EXPECT_TRUE(remove(id).ok()) << id;
    // symlink_status looks at the entry itself rather than at what it leads to, so a link left
    // behind would be noticed even if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installed(id)))) << id;
  }
  EXPECT_THAT(names_in(data_ / "plugins"), ::testing::ElementsAre("core"));
  EXPECT_TRUE(fs::exists(sources_ / "work" / "index.js"));  // a linked folder's content stays
  EXPECT_THAT(names_in(data_.path()), ::testing::ElementsAre("plugins"));  // nothing taken out is left

  // Taken out, the folder is out of the plugins folder until its owner deletes it.
  put_plugin(installed("late"), "late");
  // remove would delete the folder before returning, so this calls take_out_plugin directly and
  // keeps the owner alive while the content is checked at its new place.
  Result<std::optional<TemporaryFolder>> taken = take_out_plugin(data_.path(), "late");
  ASSERT_TRUE(taken.ok() && taken->has_value());
  EXPECT_FALSE(fs::exists(installed("late")));
  EXPECT_EQ(file_text((*taken)->path() / "index.js"), "// late 1.0.0\n");
}

// An install cut short between its two renames left the old version only in its
// retired folder: the next start puts it back. Other leftovers of ended runs go;
// a live run's stay.
TEST_F(PluginInstallTest, RecoveryRestoresAnInterruptedSwapAndClearsLeftovers) {
  // The names of temporary folders carry a process id, and recovery tells leftovers from work in
  // progress by whether that process still runs. The parent of the test serves as the live one: it
  // is a running process other than the test itself.
  const std::string dead = std::to_string(testing::ended_process());
  const std::string live = std::to_string(::getppid());
  const fs::path orphan = data_ / (".plugin-retired.tmp-" + dead + "-1");  // "map" is missing
  const fs::path superseded = data_ / (".plugin-retired.tmp-" + dead + "-2");  // "chat" is in place
  const fs::path stage = data_ / (".plugin-install.tmp-" + dead + "-0");
  const fs::path busy = data_ / (".plugin-install.tmp-" + live + "-0");
  const fs::path uninstalled = data_ / (".plugin-removed.tmp-" + dead + "-3");  // never comes back
  // The folder's name holds only a process id and a number, so recovery has to learn the id "map"
  // from the manifest inside in order to put the folder back under the right name.
  put_plugin(orphan, "map");
  put_plugin(uninstalled, "mail");
  put_plugin(superseded, "chat");
  // The newer version is already in place, so the retired 1.0.0 must be deleted rather than
  // restored over it.
  put_plugin(installed("chat"), "chat", "", "2.0.0");
  put_plugin(stage, "chat");
  put_plugin(busy, "mail");

  recover_interrupted_installs(data_.path());

  EXPECT_EQ(file_text(installed("map") / "manifest.json"), manifest_text("map"));
  EXPECT_EQ(file_text(installed("chat") / "manifest.json"), manifest_text("chat", "", "2.0.0"));
  // Of the five temporary folders only the live run's is left. "mail" was in both the removed
  // folder and the live staging folder, and must be installed from neither.
  EXPECT_THAT(names_in(data_.path()), ::testing::UnorderedElementsAre("plugins", busy.filename().string()));
  EXPECT_FALSE(fs::exists(installed("mail")));
}

}  // namespace
}  // namespace korvath
