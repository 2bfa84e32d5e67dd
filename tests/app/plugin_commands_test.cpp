// The plugin commands through the dispatcher, as the page calls them.
#include "app/plugin_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/command_harness.h"
#include "base/zip.h"
#include "json/reader.h"
#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHarness;
using testing::file_text;
using testing::manifest_text;
using testing::put_file;
using testing::put_plugin;
using testing::ScratchDir;
using ::testing::HasSubstr;

class PluginCommandsTest : public ::testing::Test {
 protected:
  PluginCommandsTest() : harness_(build_command_registry(), initial_state()) {}

  AppState initial_state() {
    AppState state(test::test_runtime().executor());
    state.data_dir = data_.path();
    return state;
  }

  Answer call(std::string name, const std::string& args = "{}") { return harness_.call(std::move(name), args); }
  fs::path plugin_dir(const std::string& id) const { return data_ / "plugins" / id; }

  ScratchDir data_;
  ScratchDir sources_;
  CommandHarness harness_;
};

TEST_F(PluginCommandsTest, ListsManifestsAndVersions) {
  EXPECT_EQ(call("get_plugins").json, "[]");
  EXPECT_EQ(call("get_installed_versions").json, "{}");
  put_plugin(plugin_dir("b"), "b", R"(,"load_order":-1)", "2.0.0");
  put_plugin(plugin_dir("a"), "a");
  put_file(plugin_dir("broken") / "manifest.json", "{");

  Answer plugins = call("get_plugins");
  ASSERT_TRUE(plugins.ok) << plugins.json;
  EXPECT_THAT(plugins.json, ::testing::StartsWith(R"([{"id":"b","name":"Plugin b","version":"2.0.0",)"));
  EXPECT_THAT(plugins.json, HasSubstr(R"(},{"id":"a",)"));
  Result<json::Node> versions = json::parse(call("get_installed_versions").json);
  ASSERT_TRUE(versions.ok());
  EXPECT_EQ(versions->members.size(), 2u);
  EXPECT_EQ(versions->find("a")->text, "1.0.0");
  EXPECT_EQ(versions->find("b")->text, "2.0.0");

  fs::remove_all(data_ / "plugins");
  put_file(data_ / "plugins", "a file");
  for (const char* name : {"get_plugins", "get_installed_versions"}) {
    Answer failed = call(name);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.json, R"("Failed to read plugins directory: Not a directory")");
  }
}

TEST_F(PluginCommandsTest, ServesFilesAndKeepsStorage) {
  put_plugin(plugin_dir("p"), "p");
  EXPECT_EQ(call("get_plugin_file", R"({"pluginId":"p","fileName":"index.js"})").json, R"("// p 1.0.0\n")");
  put_file(sources_ / "elsewhere.js", "not the plugin's");
  Answer traversal = call("get_plugin_file", R"({"pluginId":"p","fileName":)" +
                                                 json::quote((sources_ / "elsewhere.js").string()) + "}");
  EXPECT_FALSE(traversal.ok);
  EXPECT_EQ(traversal.json, R"("Path traversal detected")");

  EXPECT_EQ(call("plugin_storage_get", R"({"pluginId":"p","key":"pos"})").json, "null");
  Answer set = call("plugin_storage_set", R"({"pluginId":"p","key":"pos","value":{"y":[1,{"b":2,"a":1}],"x":0.5}})");
  ASSERT_TRUE(set.ok) << set.json;
  EXPECT_EQ(set.json, "null");
  EXPECT_EQ(call("plugin_storage_get", R"({"pluginId":"p","key":"pos"})").json, R"({"x":0.5,"y":[1,{"a":1,"b":2}]})");
  ASSERT_TRUE(call("plugin_storage_set", R"({"pluginId":"p","key":"gone","value":null})").ok);
  EXPECT_THAT(file_text(plugin_dir("p") / "storage.json"), HasSubstr("\"gone\": null"));
  EXPECT_EQ(call("plugin_storage_delete", R"({"pluginId":"p","key":"pos"})").json, "null");
  EXPECT_EQ(file_text(plugin_dir("p") / "storage.json"), "{\n  \"gone\": null\n}");

  Answer no_value = call("plugin_storage_set", R"({"pluginId":"p","key":"k"})");
  EXPECT_FALSE(no_value.ok);
  EXPECT_EQ(no_value.json,
            R"("invalid args `value` for command `plugin_storage_set`: command plugin_storage_set missing required key value")");
  Answer bad_id = call("plugin_storage_get", R"({"pluginId":"..","key":"k"})");
  EXPECT_EQ(bad_id.json, R"("Invalid plugin ID")");
}

TEST_F(PluginCommandsTest, InstallsZipsAndUninstalls) {
  put_plugin(sources_ / "map", "map", R"(,"panel":{"html":"p.html","title":"Map"})");
  put_file(sources_ / "map" / "p.html", "<div></div>");
  Answer installed = call("install_plugin", R"({"sourceDir":)" + json::quote((sources_ / "map").string()) + "}");
  ASSERT_TRUE(installed.ok) << installed.json;
  EXPECT_THAT(installed.json, ::testing::StartsWith(R"({"id":"map","name":"Plugin map","version":"1.0.0",)"));
  EXPECT_THAT(installed.json, HasSubstr(R"("panel":{"html":"p.html","css":null,"title":"Map",)"));
  ASSERT_TRUE(call("plugin_storage_set", R"({"pluginId":"map","key":"k","value":1})").ok);

  Answer zipped = call("zip_plugin", R"({"pluginId":"map"})");
  ASSERT_TRUE(zipped.ok) << zipped.json;
  Result<json::Node> numbers = json::parse(zipped.json);
  ASSERT_TRUE(numbers.ok());
  std::string bytes;
  for (const json::Node& n : numbers->items) bytes += static_cast<char>(*n.as_u64());
  Result<ZipReader> reader = ZipReader::open(bytes);
  ASSERT_TRUE(reader.ok()) << reader.error();
  std::set<std::string> names;
  while (true) {
    Result<std::optional<std::string>> name = reader->next_entry();
    ASSERT_TRUE(name.ok());
    if (!*name) break;
    names.insert(**name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"manifest.json", "index.js", "p.html"}));
  EXPECT_EQ(call("zip_plugin", R"({"pluginId":"nothing"})").json, R"("Plugin not found")");

  put_plugin(plugin_dir("core"), "core", R"(,"builtin":true)");
  EXPECT_EQ(call("uninstall_plugin", R"({"pluginId":"core"})").json, R"("Cannot uninstall a builtin plugin")");
  Answer nul = call("uninstall_plugin", R"({"pluginId":"\u0000"})");
  EXPECT_EQ(nul.json, R"("Invalid plugin ID")");
  EXPECT_TRUE(fs::exists(plugin_dir("map")));
  EXPECT_EQ(call("uninstall_plugin", R"({"pluginId":"map"})").json, "null");
  EXPECT_FALSE(fs::exists(plugin_dir("map")));
  EXPECT_TRUE(fs::exists(plugin_dir("core")));
}

}  // namespace
}  // namespace korvath
