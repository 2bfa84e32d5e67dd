// Reading a plugin's files: what is served, and every name that would lead out of
// the plugin folder.
#include "plugin/plugin_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::put_file;
using testing::ScratchDir;

class PluginFilesTest : public ::testing::Test {
 protected:
  PluginFilesTest() {
    // The line ending and the byte order mark below are there to show that reading neither
    // translates nor strips anything.
    put_file(plugin_dir_ / "index.js", "run();\r\n");
    put_file(plugin_dir_ / "ui" / "panel.html", "<p>hi</p>");
    // The literal is split because b is a hex digit and would otherwise be taken into the \xBF
    // escape.
    put_file(plugin_dir_ / "bom.css", "\xEF\xBB\xBF" "body{}");
    put_file(plugin_dir_ / "latin1.txt", "caf\xE9");
    // The name p2 begins with p, so a containment check that compared plain string prefixes would
    // let this file through.
    put_file(data_ / "plugins" / "p2" / "secret.js", "p2");
    put_file(data_ / "outside.txt", "outside");
    fs::create_symlink(data_ / "outside.txt", plugin_dir_ / "escape.txt");
  }

  Result<std::string> read(std::string_view id, std::string_view name) {
    return read_plugin_file(data_.path(), id, name);
  }

  ScratchDir data_;
  // Built from data_, so it must stay declared after it; members are initialised in declaration
  // order.
  fs::path plugin_dir_ = data_ / "plugins" / "p";
};

TEST_F(PluginFilesTest, ServesFilesAsStoredIncludingSubfoldersAndMarks) {
  EXPECT_EQ(*read("p", "index.js"), "run();\r\n");
  EXPECT_EQ(*read("p", "ui/panel.html"), "<p>hi</p>");
  EXPECT_EQ(*read("p", "bom.css"), "\xEF\xBB\xBF" "body{}");
}

// The rows fix the order of the checks: id, name, plugin folder, existence of the file,
// containment, then reading. So an id of .. with a bad name reports the id, and /no/such/file is
// not found, not a traversal. The empty name and . lead to the plugin folder itself, which passes
// containment and fails at reading.
TEST_F(PluginFilesTest, RefusesWithTheTextOfTheFirstFault) {
  struct Case {
    std::string id, name, error;
  };
  // Both files lie inside the data folder, so their refusal shows that containment is judged
  // against the plugin's own folder.
  const std::string outside = (data_ / "outside.txt").string();
  const std::string sibling = (data_ / "plugins" / "p2" / "secret.js").string();
  const std::vector<Case> cases = {
      {"a..b", "index.js", "Invalid plugin ID"},
      {"a/b", "index.js", "Invalid plugin ID"},
      {"a\\b", "index.js", "Invalid plugin ID"},
      {"C:", "index.js", "Invalid plugin ID"},
      {"", "index.js", "Invalid plugin ID"},
      {".", "index.js", "Invalid plugin ID"},
      {std::string("p\0", 2), "index.js", "Invalid plugin ID"},
      {"p\n", "index.js", "Invalid plugin ID"},
      {"..", "../x", "Invalid plugin ID"},
      {"p", "../p2/secret.js", "Invalid file name"},
      {"p", "a..b.js", "Invalid file name"},
      {"p", std::string("index.js\0.png", 13), "Invalid file name"},
      {"p", "index\x1b.js", "Invalid file name"},
      {"missing", "index.js", "Plugin directory not found: No such file or directory"},
      {"p", "nothing.js", "File not found: No such file or directory"},
      {"p", outside, "Path traversal detected"},
      {"p", sibling, "Path traversal detected"},
      {"p", "/no/such/file", "File not found: No such file or directory"},
      {"p", "escape.txt", "Path traversal detected"},
      {"p", "", "Failed to read file: Is a directory"},
      {"p", ".", "Failed to read file: Is a directory"},
      {"p", "latin1.txt", "Failed to read file: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " / " + c.name);
    Result<std::string> text = read(c.id, c.name);
    ASSERT_FALSE(text.ok()) << *text;
    EXPECT_EQ(text.error(), c.error);
  }
}

// Unlike escape.txt, the link here is the plugin folder itself. Its files resolve to places
// outside plugins, so containment has to be measured from the link's target.
TEST_F(PluginFilesTest, APluginFolderThatIsALinkServesItsTarget) {
  put_file(data_ / "dev" / "linked" / "main.js", "linked");
  fs::create_symlink(data_ / "dev" / "linked", data_ / "plugins" / "linked");
  EXPECT_EQ(*read("linked", "main.js"), "linked");
}

// A folder counts as within itself, a trailing slash on it makes no difference, and its parent is
// outside.
TEST(PathIsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(path_is_within("/d/plugins/p", "/d/plugins/p"));
  EXPECT_TRUE(path_is_within("/d/plugins/p/x/y", "/d/plugins/p"));
  EXPECT_TRUE(path_is_within("/d/plugins/p/x", "/d/plugins/p/"));
  EXPECT_FALSE(path_is_within("/d/plugins/p2/x", "/d/plugins/p"));
  EXPECT_FALSE(path_is_within("/d/plugins", "/d/plugins/p"));
}

}  // namespace
}  // namespace korvath
