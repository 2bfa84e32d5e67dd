// Manifests read from fixture folders through the listing: which folders are
// listed, the exact warning for each one left out, the written form of a
// manifest, and the listing order.
#include "plugin/plugin_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "json/writer.h"
#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::manifest_text;
using testing::put_file;
using testing::ScratchDir;
using ::testing::ElementsAre;

// Keeps the order of the listing, so the tests can check order and content in one comparison.
std::vector<std::string> ids_of(const std::vector<PluginManifest>& manifests) {
  std::vector<std::string> ids;
  for (const PluginManifest& m : manifests) ids.push_back(m.id);
  return ids;
}

// " at line 1 column N" for a one-line text: where the record's reader stops.
std::string at_end(const std::string& text) { return " at line 1 column " + std::to_string(text.size()); }

// One manifest and what the listing should make of it. For a case without a fault, folder must
// equal the manifest's id, because the test expects that name among the listed ids.
struct FixtureCase {
  std::string folder;
  std::string manifest;  // the bytes of manifest.json
  std::string fault;     // "" when the folder is listed; else the warning's cause
};

// All the manifests lie in one plugins folder and are read by a single call, so the test also
// shows that a faulty manifest does not keep the others from being listed.
TEST(PluginListing, ReadsEachFixtureFolderOrWarnsWithTheFault) {
  const std::string main_null = manifest_text("main-null", R"(,"main":null)");
  const std::string fraction = manifest_text("fraction", R"(,"load_order":1.5)");
  const std::string exponent = manifest_text("exponent", R"(,"load_order":1e3)");
  // One more than the largest i32, 2147483647. The "full" case below holds the accepted edges:
  // -2147483648 for load_order and 4294967295, the largest u32, for default_height.
  const std::string too_big = manifest_text("too-big", R"(,"load_order":2147483648)");
  const std::string builtin_text = manifest_text("builtin-text", R"(,"builtin":"true")");
  const std::string negative_width =
      manifest_text("width", R"(,"panel":{"html":"p.html","title":"T","default_width":-1})");
  const std::string no_title = manifest_text("no-title", R"(,"panel":{"html":"p.html"})");
  // Both values are the same, and the manifest is still refused: repeating a known key is the
  // fault, whatever it holds. The "unknown" case shows that unknown keys may repeat.
  const std::string duplicate = R"({"id":"dup","name":"D","id":"dup","version":"1"})";
  const std::string no_version = R"({"id":"nv","name":"N"})";
  const std::string array_top = R"(["a","b","c"])";
  const std::string huge_order = manifest_text("huge-order", R"(,"load_order":-1e400)");
  // The key wants a string and gets a number no double can hold. The expected error is the range,
  // not the type, so the number is converted before its type is compared.
  const std::string huge_name = R"({"id":"huge-name","name":)" + std::string(5000, '7') + R"(,"version":"1"})";
  const std::vector<FixtureCase> cases = {
      {"minimal", manifest_text("minimal"), ""},
      {"full",
       R"({"id":"full","name":"Full","version":"2.1.0","author":"Ann","description":"All keys","main":"main.js",)"
       R"("panel":{"html":"p.html","css":"p.css","title":"Panel","default_dock":"left","default_width":300,)"
       R"("default_height":4294967295,"no_dock":true},"settings":"s","permissions":["net","fs"],"builtin":false,)"
       R"("load_order":-2147483648,"minClientVersion":"1.2.0"})",
       ""},
      {"unknown",
       manifest_text("unknown", R"(,"extra":1,"extra":[true],"panel":{"html":"h","title":"t","shade":null,"shade":2})"),
       ""},
      // Unknown keys are skipped whatever their value, numbers beyond a double's range too.
      {"huge-unknown",
       manifest_text("huge-unknown", R"(,"x_custom":1e400,"x_digits":)" + std::string(5000, '9') +
                                         R"(,"panel":{"html":"h","title":"t","shade":[-1E+999]})"),
       ""},
      {"huge-order", huge_order, "number out of range" + at_end(huge_order)},
      {"huge-name", huge_name, "number out of range" + at_end(huge_name)},
      {"main-null", main_null, "invalid type: null, expected a string" + at_end(main_null)},
      {"fraction", fraction, "invalid type: floating point `1.5`, expected i32" + at_end(fraction)},
      {"exponent", exponent, "invalid type: floating point `1000.0`, expected i32" + at_end(exponent)},
      {"too-big", too_big, "invalid value: integer `2147483648`, expected i32" + at_end(too_big)},
      {"builtin-text", builtin_text, "invalid type: string \"true\", expected a boolean" + at_end(builtin_text)},
      {"width", negative_width, "invalid value: integer `-1`, expected u32" + at_end(negative_width)},
      {"no-title", no_title, "missing field `title`" + at_end(no_title)},
      {"duplicate", duplicate, "duplicate field `id`" + at_end(duplicate)},
      {"no-version", no_version, "missing field `version`" + at_end(no_version)},
      {"array-top", array_top, "invalid type: sequence, expected struct PluginManifest" + at_end(array_top)},
      {"string-top", R"("plugin")", "invalid type: string \"plugin\", expected struct PluginManifest at line 1 column 8"},
      {"trailing", manifest_text("trailing") + "\n}", "trailing characters at line 2 column 1"},
      {"bom", "\xEF\xBB\xBF" + manifest_text("bom"), "expected value at line 1 column 1"},
      {"empty-text", "", "EOF while parsing a value at line 1 column 0"},
  };

  ScratchDir data;
  const fs::path plugins = data / "plugins";
  for (const FixtureCase& c : cases) put_file(plugins / c.folder / "manifest.json", c.manifest);
  // Kept out of the table because its warning begins differently: the bytes fail as a read, before
  // any parsing, so there is no line and column either.
  put_file(plugins / "not-utf8" / "manifest.json", manifest_text("caf\xE9"));
  // This folder and the empty one have no manifest, and loose.json is not in a folder of its own.
  // All three must be passed over without a warning, which the line count below checks.
  put_file(plugins / "storage-only" / "storage.json", "{}");
  fs::create_directories(plugins / "empty");
  put_file(plugins / "loose.json", manifest_text("loose"));

  std::ostringstream warnings;
  Result<std::vector<PluginManifest>> listed = read_plugin_manifests(data.path(), warnings);
  ASSERT_TRUE(listed.ok()) << listed.error();

  std::vector<std::string> expected_ids;
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string line = "[plugin] Failed to parse manifest in " + json::quote((plugins / c.folder).string()) +
                             ": " + c.fault + "\n";
    if (c.fault.empty()) {
      expected_ids.push_back(c.folder);
      // The closing quote is part of the text searched for, so a warning about a folder whose name
      // only begins the same is not taken for one about this folder.
      EXPECT_THAT(warnings.str(), ::testing::Not(::testing::HasSubstr((plugins / c.folder).string() + "\"")));
    } else {
      EXPECT_THAT(warnings.str(), ::testing::HasSubstr(line));
    }
  }
  EXPECT_THAT(warnings.str(), ::testing::HasSubstr("[plugin] Failed to read manifest in " +
                                                   json::quote((plugins / "not-utf8").string()) +
                                                   ": stream did not contain valid UTF-8\n"));
  // One line per faulty folder and nothing for the folders without a manifest.
  const std::string all = warnings.str();
  const auto lines = std::count(all.begin(), all.end(), '\n');
  // Of the 20 cases 4 are listed, which leaves 16 warnings, and the folder that is not UTF-8 adds
  // one: 17 lines. A second line for any fault, or one for a folder without a manifest, would
  // break the count.
  EXPECT_EQ(lines, static_cast<long>(cases.size() - expected_ids.size() + 1));

  // Listed: "full" first (load_order -2147483648), then the rest at 0 by id.
  EXPECT_THAT(ids_of(*listed), ElementsAre("full", "huge-unknown", "minimal", "unknown"));
}

TEST(PluginListing, WritesEveryKeyInItsOrder) {
  ScratchDir data;
  put_file(data / "plugins" / "a" / "manifest.json", manifest_text("a"));
  // The title is empty and must be written as "", while keys that are absent become null or their
  // default, such as "index.js" for main and 0 for load_order. The unknown keys, in the panel and
  // at the top, must not appear in the output.
  put_file(data / "plugins" / "b" / "manifest.json",
           manifest_text("b", R"(,"author":"Ann \"A\"","panel":{"html":"p.html","title":"","extra":1},)"
                              R"("permissions":["x"],"load_order":7,"minClientVersion":"1.0.0","unknown":{"k":1})"));
  std::ostringstream warnings;
  Result<std::vector<PluginManifest>> listed = read_plugin_manifests(data.path(), warnings);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(manifests_json(*listed),
            R"([{"id":"a","name":"Plugin a","version":"1.0.0","author":null,"description":null,"main":"index.js",)"
            R"("panel":null,"settings":null,"permissions":[],"builtin":false,"load_order":0,"minClientVersion":null},)"
            R"({"id":"b","name":"Plugin b","version":"1.0.0","author":"Ann \"A\"","description":null,)"
            R"("main":"index.js","panel":{"html":"p.html","css":null,"title":"","default_dock":null,)"
            R"("default_width":null,"default_height":null,"no_dock":false},"settings":null,"permissions":["x"],)"
            R"("builtin":false,"load_order":7,"minClientVersion":"1.0.0"}])");
  EXPECT_EQ(warnings.str(), "");
}

// The ids differ from the folder names, so an order taken from the folders would not pass. "core"
// comes before "zeta" although its load_order is 100 against -100, since builtin is compared
// first.
TEST(PluginListing, OrdersBuiltinFirstThenLoadOrderThenIdBytesStably) {
  ScratchDir data;
  const fs::path plugins = data / "plugins";
  put_file(plugins / "p1" / "manifest.json", manifest_text("zeta", R"(,"load_order":-100)"));
  put_file(plugins / "p2" / "manifest.json", manifest_text("core", R"(,"builtin":true,"load_order":100)"));
  put_file(plugins / "p3" / "manifest.json", manifest_text("beta"));
  put_file(plugins / "p4" / "manifest.json", manifest_text("Beta"));
  put_file(plugins / "p5" / "manifest.json", manifest_text("bet"));
  put_file(plugins / "p6" / "manifest.json", manifest_text("\xC3\xA9t\xC3\xA9"));  // "été": bytes above ASCII
  put_file(plugins / "twin-a" / "manifest.json", manifest_text("twin", R"(,"load_order":5)", "1.0.0"));
  put_file(plugins / "twin-b" / "manifest.json", manifest_text("twin", R"(,"load_order":5)", "2.0.0"));
  put_file(plugins / "other-name" / "manifest.json", manifest_text("a/b"));  // listed under its own id

  std::ostringstream warnings;
  Result<std::vector<PluginManifest>> listed = read_plugin_manifests(data.path(), warnings);
  ASSERT_TRUE(listed.ok()) << listed.error();
  // Among those at load_order 0 the bytes of the id decide: "B" (0x42) comes before "a" (0x61),
  // "bet" before the longer "beta", and the id starting with 0xC3 last. The twins at 5 follow them
  // all.
  EXPECT_THAT(ids_of(*listed), ElementsAre("core", "zeta", "Beta", "a/b", "bet", "beta", "\xC3\xA9t\xC3\xA9",
                                           "twin", "twin"));
  // The two twins keep the folder walk's order; the versions map takes the later.
  std::string walk_order_last;
  // The order in which a directory is walked is unspecified, so the expected one is found by
  // walking the unchanged folder again instead of being written into the test.
  for (fs::directory_iterator it(plugins), end; it != end; ++it) {
    if (it->path().filename().string().starts_with("twin-")) walk_order_last = it->path().filename().string();
  }
  const std::string later_version = walk_order_last == "twin-b" ? "2.0.0" : "1.0.0";
  // Index 8 is the last of the nine, the later twin. If the walk meets twin-b and then twin-a,
  // that is version 1.0.0, and a sort that did not keep equal entries in order could put 2.0.0
  // here.
  EXPECT_EQ((*listed)[8].version, later_version);
  EXPECT_THAT(installed_versions_json(*listed), ::testing::HasSubstr("\"twin\":\"" + later_version + "\""));
}

TEST(PluginListing, MissingPluginsFolderIsEmptyAndAFileInItsPlaceFails) {
  ScratchDir data;
  std::ostringstream warnings;
  Result<std::vector<PluginManifest>> none = read_plugin_manifests(data.path(), warnings);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // Reading must not create the folder. The next step depends on it too, as it puts a plain file
  // under the same name.
  EXPECT_FALSE(fs::exists(data / "plugins"));
  EXPECT_EQ(manifests_json(*none), "[]");
  EXPECT_EQ(installed_versions_json(*none), "{}");

  put_file(data / "plugins", "not a folder");
  // A missing folder means no plugins, but a file in its place is an error of the whole call and
  // not a warning, so it cannot be mistaken for an empty list.
  Result<std::vector<PluginManifest>> failed = read_plugin_manifests(data.path(), warnings);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to read plugins directory: Not a directory");
}

}  // namespace
}  // namespace korvath
