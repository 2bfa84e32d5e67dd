// The plugin commands through the dispatcher, as the page calls them.
#include "app/plugin_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/command_harness.h"
#include "base/zip.h"
#include "json/reader.h"
#include "plugin/plugin_fixture.h"
#include "plugin/plugin_storage.h"
#include "plugin/plugin_zip.h"
#include "support/dispatch_call.h"
#include "support/http_server.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"
#include "support/zip_fixture.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHarness;
using testing::file_text;
using testing::manifest_text;
using testing::put_file;
using testing::put_plugin;
using testing::names_in;
using testing::ScratchDir;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using test::HttpServer;

// The entry names of the archive that zip_plugin answers as a list of byte values;
// none when the answer is no archive.
std::set<std::string> zip_entry_names(const std::string& answer) {
  std::set<std::string> names;
  // The answer is a JSON array with one number for each byte of the archive, so it is parsed first
  // and the bytes are put back together from it. A failed parse ends here with an empty set,
  // besides the failed expectation.
  Result<json::Node> numbers = json::parse(answer);
  EXPECT_TRUE(numbers.ok());
  if (!numbers.ok()) return names;
  std::string bytes;
  // Every item has to be an unsigned number, as the value is dereferenced unchecked. The cast
  // keeps the byte's bits whether char is signed or not, so 200 becomes the byte 0xC8.
  for (const json::Node& n : numbers->items) bytes += static_cast<char>(*n.as_u64());
  Result<ZipReader> reader = ZipReader::open(bytes);
  EXPECT_TRUE(reader.ok()) << reader.error();
  // An archive that did not open skips the loop. The loop ends at the first entry that fails or at
  // the empty optional that marks the end. The set drops the order of the entries, so tests
  // compare names only.
  while (reader.ok()) {
    Result<std::optional<std::string>> name = reader->next_entry();
    EXPECT_TRUE(name.ok());
    if (!name.ok() || !*name) break;
    names.insert(**name);
  }
  return names;
}

class PluginCommandsTest : public ::testing::Test {
 protected:
  PluginCommandsTest() : harness_(build_command_registry(), initial_state()) {}

  // Runs while harness_ is being built and reads data_, which works only because data_ is declared
  // above harness_: members are built in the order of declaration, not in that of the initializer
  // list.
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
  // No plugin has been put yet, and that is an empty list and an empty object rather than an
  // error.
  EXPECT_EQ(call("get_plugins").json, "[]");
  EXPECT_EQ(call("get_installed_versions").json, "{}");
  // The load_order of -1 puts b ahead of a in the list, against the order of their ids. The
  // fragment starts with a comma because it is spliced into the manifest after other fields.
  put_plugin(plugin_dir("b"), "b", R"(,"load_order":-1)", "2.0.0");
  put_plugin(plugin_dir("a"), "a");
  // A manifest that does not parse drops its own folder from both answers without failing them:
  // the versions below count two plugins, not three.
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

  // A plain file in place of the folder makes the directory read itself fail. This keeps a real
  // read error apart from the empty answers at the top of the test.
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
  // The file exists, so the refusal below cannot come from a missing file. Its path is absolute,
  // and joining an absolute path with the filesystem operator / throws away the left side, so a
  // join alone would leave the plugin's folder.
  put_file(sources_ / "elsewhere.js", "not the plugin's");
  Answer traversal = call("get_plugin_file", R"({"pluginId":"p","fileName":)" +
                                                 json::quote((sources_ / "elsewhere.js").string()) + "}");
  EXPECT_FALSE(traversal.ok);
  EXPECT_EQ(traversal.json, R"("Path traversal detected")");

  // A key that was never set reads as null, not as an error.
  EXPECT_EQ(call("plugin_storage_get", R"({"pluginId":"p","key":"pos"})").json, "null");
  // The keys go in as y, x and b, a and come back as x, y and a, b: objects are answered with
  // sorted keys, while the array keeps its order.
  Answer set = call("plugin_storage_set", R"({"pluginId":"p","key":"pos","value":{"y":[1,{"b":2,"a":1}],"x":0.5}})");
  ASSERT_TRUE(set.ok) << set.json;
  EXPECT_EQ(set.json, "null");
  EXPECT_EQ(call("plugin_storage_get", R"({"pluginId":"p","key":"pos"})").json, R"({"x":0.5,"y":[1,{"a":1,"b":2}]})");
  // Setting null stores the key with a null value. A get would answer null for a missing key as
  // well, so the file's text is what tells the two apart.
  ASSERT_TRUE(call("plugin_storage_set", R"({"pluginId":"p","key":"gone","value":null})").ok);
  EXPECT_THAT(file_text(plugin_dir("p") / "storage.json"), HasSubstr("\"gone\": null"));
  EXPECT_EQ(call("plugin_storage_delete", R"({"pluginId":"p","key":"pos"})").json, "null");
  // Deleting pos takes out that key alone. The comparison also pins the layout on disk: two spaces
  // of indent and no newline at the end.
  EXPECT_EQ(file_text(plugin_dir("p") / "storage.json"), "{\n  \"gone\": null\n}");

  // Leaving the value out is refused while the arguments are read, unlike the explicit null above,
  // which is a value to store.
  Answer no_value = call("plugin_storage_set", R"({"pluginId":"p","key":"k"})");
  EXPECT_FALSE(no_value.ok);
  EXPECT_EQ(no_value.json,
            R"("invalid args `value` for command `plugin_storage_set`: command plugin_storage_set missing required key value")");
  // Joined to the plugins folder, this id would name the data folder itself, so it has to be
  // refused as an id before a path is built from it.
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
  // Gives the installed plugin a store before it is zipped. The archive's names below then show
  // that stored values do not travel with the plugin: only the manifest, the script and the panel
  // page are in it.
  ASSERT_TRUE(call("plugin_storage_set", R"({"pluginId":"map","key":"k","value":1})").ok);

  Answer zipped = call("zip_plugin", R"({"pluginId":"map"})");
  ASSERT_TRUE(zipped.ok) << zipped.json;
  EXPECT_EQ(zip_entry_names(zipped.json), (std::set<std::string>{"manifest.json", "index.js", "p.html"}));
  EXPECT_EQ(call("zip_plugin", R"({"pluginId":"nothing"})").json, R"("Plugin not found")");

  // Put straight on disk with the builtin flag in its manifest; the refusal to uninstall depends
  // on that flag.
  put_plugin(plugin_dir("core"), "core", R"(,"builtin":true)");
  EXPECT_EQ(call("uninstall_plugin", R"({"pluginId":"core"})").json, R"("Cannot uninstall a builtin plugin")");
  // JSON turns the escape into an id of one zero byte, which is not empty. A C path string would
  // end at that byte and name the whole plugins folder, hence the check that map is still there.
  Answer nul = call("uninstall_plugin", R"({"pluginId":"\u0000"})");
  EXPECT_EQ(nul.json, R"("Invalid plugin ID")");
  EXPECT_TRUE(fs::exists(plugin_dir("map")));
  EXPECT_EQ(call("uninstall_plugin", R"({"pluginId":"map"})").json, "null");
  EXPECT_FALSE(fs::exists(plugin_dir("map")));
  EXPECT_TRUE(fs::exists(plugin_dir("core")));
}

// File work that stops at the first read or removal of a path whose name begins
// with `at`, until the test lets it go: a test looks at the locks meanwhile.
class HeldFileOps : public PluginFileOps {
 public:
  // The prefix has to be chosen so that the wanted path is the first match, because only one path
  // is ever held.
  explicit HeldFileOps(std::string at) : at_(std::move(at)) {}

  // Both overrides wait first and then do the real work, so while held the file or folder is still
  // untouched. They are const like the functions they override, which is why the state changed by
  // hold() is mutable.
  Result<std::string> read_file(const fs::path& path) const override {
    hold(path);
    return PluginFileOps::read_file(path);
  }
  Status remove_folder(const fs::path& path) const override {
    hold(path);
    return PluginFileOps::remove_folder(path);
  }

  // Waits for the command to arrive at the held path. The limit of 30 seconds turns a command that
  // never gets there into a failed expectation instead of a hang.
  bool reached() { return reached_future_.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
  void release() {
    // A promise throws when it is set a second time; the exchange lets only the first call set it.
    if (!released_.exchange(true)) release_.set_value();
  }

 private:
  void hold(const fs::path& path) const {
    // The name is tested first, so paths that do not match leave the single hold unused. With
    // "storage.json", the first such path stops here and later ones, of whatever plugin, find
    // held_ already true and go straight on.
    if (!path.filename().string().starts_with(at_) || held_.exchange(true)) return;
    // Signals before waiting; the other way round the test would wait for a command that waits for
    // the test.
    reached_.set_value();
    release_future_.wait();
  }

  std::string at_;
  mutable std::atomic<bool> held_{false};
  mutable std::promise<void> reached_;
  // Each future is taken from its promise by a member initializer, so it must stay declared below
  // that promise.
  std::future<void> reached_future_ = reached_.get_future();
  std::promise<void> release_;
  std::shared_future<void> release_future_ = release_.get_future().share();
  std::atomic<bool> released_{false};
};

// The slow file work of the plugin commands (a big store read or written, a big
// zip, the old folder of a reinstall or an uninstall deleted) holds no state lock:
// another task takes it while the work is held in the middle. Real plugin folders.
class PluginFileWorkTest : public ::testing::Test {
 protected:
  PluginFileWorkTest() {
    put_plugin(plugin_dir("big"), "big");
    // Together with the manifest and index.js, the 200 parts and the 8 MiB big.bin make up the 203
    // entries the zip test counts. The store adds a value of 8 MiB under the key blob.
    for (int i = 0; i < 200; ++i) put_file(plugin_dir("big") / ("part-" + std::to_string(i) + ".js"), "// part");
    put_file(plugin_dir("big") / "big.bin", std::string(8 << 20, 'z'));
    put_file(plugin_dir("big") / "storage.json", "{\"blob\": \"" + std::string(8 << 20, 'b') + "\"}");
    put_plugin(sources_ / "big-2", "big", "", "2.0.0");
  }

  fs::path plugin_dir(const std::string& id) const { return data_ / "plugins" / id; }

  // The commands work through the given ops, so the ops must outlive the harness. Callers declare
  // theirs before the harness, and so it is destroyed after it.
  std::unique_ptr<CommandHarness> harness(const PluginFileOps& ops) {
    CommandRegistry registry;
    add_plugin_commands(registry, {}, ops);
    AppState state(test::test_runtime().executor());
    state.data_dir = data_.path();
    return std::make_unique<CommandHarness>(std::move(registry), std::move(state));
  }

  // Runs the command until its file work is held, probes the state lock from
  // another task, lets the work go and answers the command's answer.
  Answer probe_during(const std::string& held_at, const std::string& name, const std::string& args) {
    HeldFileOps ops(held_at);
    std::unique_ptr<CommandHarness> h = harness(ops);
    std::future<Answer> work = h->call_async(name, args);
    // The expectations before the release do not return early, so the held command is let go even
    // when one of them fails.
    EXPECT_TRUE(ops.reached()) << name << " never reached " << held_at;
    // The probe needs its own thread: if the lock were held, this thread would block and never
    // reach the release. The future of std::async waits in its destructor, and by then the work
    // has been let go.
    std::future<bool> probe = std::async(std::launch::async, [&] { return h->with_state([](AppState&) { return true; }); });
    EXPECT_EQ(probe.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << name << " held the state lock during its file work";
    // The command is still unfinished after the probe, which shows that the lock was taken during
    // the file work and not after it.
    EXPECT_NE(work.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    ops.release();
    return wait_answer(std::move(work));
  }

  ScratchDir data_;
  ScratchDir sources_;
};

TEST_F(PluginFileWorkTest, StoreWorkLeavesTheStateLockFree) {
  Answer got = probe_during("storage.json", "plugin_storage_get", R"({"pluginId":"big","key":"blob"})");
  ASSERT_TRUE(got.ok) << got.json.substr(0, 200);
  // The answer is a JSON string: 8 MiB is 8388608 letters, and the two quotes make it 8388610.
  EXPECT_EQ(got.json.size(), (8u << 20) + 2);
  Answer set = probe_during("storage.json", "plugin_storage_set", R"({"pluginId":"big","key":"k","value":[1]})");
  EXPECT_EQ(set.json, "null");
  // Read from the store on disk without going through a command, so this checks what was really
  // written.
  EXPECT_EQ(*read_storage_value(data_.path(), "big", "k"), nlohmann::json::parse("[1]"));
  Answer deleted = probe_during("storage.json", "plugin_storage_delete", R"({"pluginId":"big","key":"blob"})");
  EXPECT_EQ(deleted.json, "null");
  EXPECT_EQ(*read_storage_value(data_.path(), "big", "blob"), nullptr);
}

TEST_F(PluginFileWorkTest, AZipLeavesTheStateLockFree) {
  // Holding at big.bin stops the command in the middle of reading the plugin's files.
  Answer zipped = probe_during("big.bin", "zip_plugin", R"({"pluginId":"big"})");
  ASSERT_TRUE(zipped.ok) << zipped.json.substr(0, 200);
  const std::set<std::string> names = zip_entry_names(zipped.json);
  EXPECT_EQ(names.size(), 203u);  // manifest, index.js, 200 parts, big.bin; never the store
  EXPECT_TRUE(names.contains("big.bin"));
  EXPECT_FALSE(names.contains("storage.json"));
}

TEST_F(PluginFileWorkTest, DeletingAReplacedOrRemovedFolderLeavesTheStateLockFree) {
  // The old folder is deleted under a name that starts with this prefix, so the hold catches its
  // deletion and not the copying of the new version.
  Answer reinstalled = probe_during(".plugin-removed", "install_plugin",
                                    R"({"sourceDir":)" + json::quote((sources_ / "big-2").string()) + "}");
  ASSERT_TRUE(reinstalled.ok) << reinstalled.json;
  EXPECT_THAT(reinstalled.json, StartsWith(R"({"id":"big","name":"Plugin big","version":"2.0.0",)"));
  EXPECT_EQ(file_text(plugin_dir("big") / "index.js"), "// big 2.0.0\n");
  // The source of version 2.0.0 has no part-199.js. Finding it afterwards shows that a reinstall
  // keeps files of the old folder that the new version does not bring.
  EXPECT_TRUE(fs::exists(plugin_dir("big") / "part-199.js"));
  EXPECT_THAT(names_in(data_.path()), ::testing::ElementsAre("plugins"));  // the old folder is gone

  Answer removed = probe_during(".plugin-removed", "uninstall_plugin", R"({"pluginId":"big"})");
  EXPECT_EQ(removed.json, "null");
  // The plugins folder is emptied but stays.
  EXPECT_THAT(names_in(data_ / "plugins"), IsEmpty());
  EXPECT_THAT(names_in(data_.path()), ::testing::ElementsAre("plugins"));
}

// Work on one plugin's folder takes turns: a read of a store waits for the write
// before it and reads what it wrote; another plugin's store is served meanwhile.
TEST_F(PluginFileWorkTest, CommandsOnOnePluginTakeTurnsAndOthersGoOn) {
  put_plugin(plugin_dir("other"), "other");
  put_file(plugin_dir("other") / "storage.json", R"({"k":"other"})");
  // The write to big uses up the only hold. The read of other's storage.json matches the prefix
  // too, but passes.
  HeldFileOps ops("storage.json");
  std::unique_ptr<CommandHarness> h = harness(ops);
  std::future<Answer> set = h->call_async("plugin_storage_set", R"({"pluginId":"big","key":"k","value":"new"})");
  // The read of big starts only once the write is known to be inside its file work, which fixes
  // the order of the two.
  ASSERT_TRUE(ops.reached());
  std::future<Answer> get = h->call_async("plugin_storage_get", R"({"pluginId":"big","key":"k"})");
  EXPECT_EQ(h->call("plugin_storage_get", R"({"pluginId":"other","key":"k"})").json, R"("other")");
  EXPECT_NE(get.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  ops.release();
  EXPECT_EQ(wait_answer(std::move(set)).json, "null");
  // The key k was not in the store at first, so "new" can only come from a read that ran after the
  // write.
  EXPECT_EQ(wait_answer(std::move(get)).json, R"("new")");
}

// A plugin's files zipped the way the upload does.
std::string plugin_zip(const std::string& id, const std::string& extra = "") {
  ScratchDir data;
  // The folder is called z whatever the id is, so an install has to take the id from the manifest,
  // not from a folder name.
  put_plugin(data / "plugins" / "z", id, extra);
  put_file(data / "plugins" / "z" / "panel.html", "<p>" + id + "</p>");
  return *zip_plugin_dir(data.path(), "z");
}

// install_community_plugin against a loopback server, with bounds a test sets.
class CommunityInstallTest : public ::testing::Test {
 protected:
  CommunityInstallTest()
      : server_([this](const HttpServer::Request& r) { return serve(r); }) {
    options_.download_deadline = std::chrono::seconds(60);
    options_.temp_root = temp_.path();
  }
  // A held request is let go before the server stops.
  ~CommunityInstallTest() override { release(); }

  void release() {
    // Tests may release by hand and the destructor releases again; the flag keeps the promise from
    // being set twice, which would throw.
    if (!released_) release_.set_value();
    released_ = true;
  }

  // Routes: /zip/<name> serves zips_[name]; /redirect/<n> redirects n times to
  // /zip/ok; /to-file redirects to a file: address; anything else is 404.
  HttpServer::Response serve(const HttpServer::Request& r) {
    if (r.target.starts_with("/zip/")) {
      // Cuts off the five characters of "/zip/", so "/zip/ok" looks up "ok". An unknown name falls
      // through to the 404 at the end.
      auto found = zips_.find(r.target.substr(5));
      if (found != zips_.end()) return {200, "application/zip", found->second, {}};
    }
    if (r.target.starts_with("/redirect/")) {
      // Counts down in the address: /redirect/3 leads to /redirect/2, then /redirect/1, then
      // /zip/ok, which makes three redirects.
      const int left = std::stoi(r.target.substr(10));
      const std::string next = left > 1 ? "/redirect/" + std::to_string(left - 1) : "/zip/ok";
      return {302, "text/plain", "", {{"Location", next}}};
    }
    if (r.target == "/to-file") return {302, "text/plain", "", {{"Location", "file:///etc/passwd"}}};
    if (r.target == "/held") {
      // Tells the test that the download is under way, then blocks until release(). Both the
      // promise and its future can be used once only, so a test may ask for /held a single time.
      arrived_.set_value();
      release_.get_future().wait();
      return {404, "text/plain", "", {}};
    }
    return {404, "text/plain", "not here", {}};
  }

  // With `plugin_id`, the call names the catalogue entry's id the zip must carry.
  Answer install(const std::string& url, const std::string& plugin_id = "") {
    // Registry and harness are new for each call, so changes a test has just made to options_
    // count. What carries over between calls is on disk, in data_.
    CommandRegistry registry;
    add_plugin_commands(registry, options_);
    CommandHarness harness(std::move(registry), state());
    // Without an id the key is left out altogether rather than sent as an empty string.
    const std::string id_arg = plugin_id.empty() ? "" : ",\"pluginId\":" + json::quote(plugin_id);
    return harness.call("install_community_plugin", "{\"url\":" + json::quote(url) + id_arg + "}");
  }

  AppState state() {
    AppState s(test::test_runtime().executor());
    s.data_dir = data_.path();
    return s;
  }

  ScratchDir data_;
  ScratchDir temp_;
  CommunityInstallOptions options_;
  std::map<std::string, std::string> zips_;
  std::promise<void> arrived_;
  std::promise<void> release_;
  bool released_ = false;
  HttpServer server_;
};

TEST_F(CommunityInstallTest, InstallsTheUploadZipOfAPluginAndLeavesNoTemporaryFolder) {
  zips_["ok"] = plugin_zip("map");
  Answer installed = install(server_.url("/zip/ok"));
  ASSERT_TRUE(installed.ok) << installed.json;
  EXPECT_THAT(installed.json, StartsWith(R"({"id":"map","name":"Plugin map","version":"1.0.0",)"));
  EXPECT_EQ(file_text(data_ / "plugins" / "map" / "panel.html"), "<p>map</p>");
  EXPECT_THAT(names_in(temp_.path()), IsEmpty());

  // Here the files sit one folder down, in chat-2.0. The install drops that folder and names the
  // plugin's own after the manifest's id, chat. One entry is packed with Zstandard, so that method
  // has to unpack too.
  zips_["folder"] = testing::build_zip({{"chat-2.0/manifest.json", manifest_text("chat", "", "2.0.0")},
                                        {"chat-2.0/index.js", "chat", testing::ZipMethod::Zstd}});
  Answer from_folder = install(server_.url("/zip/folder"));
  ASSERT_TRUE(from_folder.ok) << from_folder.json;
  EXPECT_EQ(file_text(data_ / "plugins" / "chat" / "index.js"), "chat");
}

TEST_F(CommunityInstallTest, AZipCarryingAnotherIdThanTheCatalogueEntryIsRefused) {
  put_plugin(data_ / "plugins" / "chat", "chat");
  zips_["chat"] = plugin_zip("chat");
  zips_["map"] = plugin_zip("map");

  // The zip is valid by itself; only the id asked for differs. The refusal has to come before
  // anything is written, so no map folder appears and the temporary folder is empty again.
  Answer impostor = install(server_.url("/zip/chat"), "map");
  EXPECT_FALSE(impostor.ok);
  EXPECT_EQ(impostor.json, R"("Plugin id mismatch: the zip holds \"chat\", expected \"map\"")");
  EXPECT_EQ(file_text(data_ / "plugins" / "chat" / "index.js"), "// chat 1.0.0\n");
  EXPECT_FALSE(fs::exists(data_ / "plugins" / "map"));
  EXPECT_THAT(names_in(temp_.path()), IsEmpty());

  Answer matching = install(server_.url("/zip/map"), "map");
  ASSERT_TRUE(matching.ok) << matching.json;
  EXPECT_EQ(file_text(data_ / "plugins" / "map" / "panel.html"), "<p>map</p>");
}

TEST_F(CommunityInstallTest, FollowsTenRedirectsButNotEleven) {
  zips_["ok"] = plugin_zip("map");
  // Ten redirects end at the zip and install it; with eleven the last one goes over the limit.
  // Only the start of the message is compared, since the rest is the transfer library's wording.
  Answer ten = install(server_.url("/redirect/10"));
  EXPECT_TRUE(ten.ok) << ten.json;
  Answer eleven = install(server_.url("/redirect/11"));
  EXPECT_FALSE(eleven.ok);
  EXPECT_THAT(eleven.json, StartsWith(R"("Download failed: Number of redirects hit maximum amount)"));
}

TEST_F(CommunityInstallTest, RefusesWhatCannotBeDownloadedOrInstalled) {
  zips_["text"] = "not a zip at all";
  // This zip does not call itself builtin. It is refused because the plugin already installed
  // under its id is.
  zips_["builtin"] = plugin_zip("core");
  // The manifest is ten characters long, so column 10 in the expected error is its closing brace,
  // where the missing name is noticed.
  zips_["invalid"] = testing::build_zip({{"manifest.json", R"({"id":"x"})"}});
  put_plugin(data_ / "plugins" / "core", "core", R"(,"builtin":true)");

  struct Case {
    std::string url, error_start;
  };
  const std::vector<Case> cases = {
      {server_.url("/missing"), R"("Download failed with status: 404 Not Found")"},
      {server_.url("/zip/text"), R"("Invalid zip file: )"},
      {server_.url("/zip/builtin"), R"("Cannot install over a builtin plugin")"},
      {server_.url("/zip/invalid"), R"("Invalid manifest.json: missing field `name` at line 1 column 10")"},
      {server_.url("/to-file"), R"("Download failed: )"},
      {"file:///etc/passwd", R"("Download failed: )"},
      {"ftp://127.0.0.1/plugin.zip", R"("Download failed: )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Answer refused = install(c.url);
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.json, StartsWith(c.error_start));
    EXPECT_THAT(names_in(temp_.path()), IsEmpty());
  }
  // Checked after all the cases: none of them left a folder behind, and the builtin plugin still
  // has its own script.
  EXPECT_THAT(names_in(data_ / "plugins"), ::testing::ElementsAre("core"));
  EXPECT_EQ(file_text(data_ / "plugins" / "core" / "index.js"), "// core 1.0.0\n");
}

TEST_F(CommunityInstallTest, BoundsTheDownloadAndTheUnpackedSize) {
  options_.max_download_bytes = 1000;
  zips_["big"] = std::string(2000, 'x');
  EXPECT_EQ(install(server_.url("/zip/big")).json, R"("Failed to read response: reply body larger than 1000 bytes")");

  // The download limit is raised so that the next zip passes it and the limits on unpacking are
  // what stops it.
  options_.max_download_bytes = 1024 * 1024;
  options_.unpack_limits = {.max_entries = 100, .max_entry_bytes = 1024 * 1024, .max_total_bytes = 1024 * 1024};
  ScratchDir bomb_source;
  put_plugin(bomb_source / "plugins" / "bomb", "bomb");
  put_file(bomb_source / "plugins" / "bomb" / "zeros.bin", std::string(8 * 1024 * 1024, '\0'));
  zips_["bomb"] = *zip_plugin_dir(bomb_source.path(), "bomb");
  // Eight MiB of zeros pack into less than 64 KiB. This makes sure the zip is far below the
  // download limit, so the refusal is about the unpacked size.
  ASSERT_LT(zips_["bomb"].size(), 64u * 1024);
  EXPECT_EQ(install(server_.url("/zip/bomb")).json, R"("Plugin zip is too large: zeros.bin unpacks to more than 1 MiB")");
  EXPECT_FALSE(fs::exists(data_ / "plugins" / "bomb"));
  EXPECT_THAT(names_in(temp_.path()), IsEmpty());
}

TEST_F(CommunityInstallTest, ASlowServerFailsAtTheDeadline) {
  options_.download_deadline = std::chrono::milliseconds(300);
  Answer slow = install(server_.url("/held"));
  // The client has already given up, but the server's handler still waits and has to be let go.
  release();
  EXPECT_FALSE(slow.ok);
  EXPECT_THAT(slow.json, StartsWith(R"("Download failed: Timeout was reached)"));
}

TEST_F(CommunityInstallTest, OtherCommandsRunWhileADownloadWaits) {
  // Builds its own harness instead of using install(), because both commands have to share one
  // state for a lock held by the download to block the other.
  CommandRegistry registry;
  add_plugin_commands(registry, options_);
  CommandHarness harness(std::move(registry), state());
  put_plugin(data_ / "plugins" / "a", "a");
  std::future<void> arrived = arrived_.get_future();
  std::future<Answer> download = std::async(std::launch::async, [&] {
    return harness.call("install_community_plugin", "{\"url\":" + json::quote(server_.url("/held")) + "}");
  });
  // Does not return early on failure: the destructor of the download's future would then wait for
  // a request that is released only later, by the fixture's destructor.
  EXPECT_EQ(arrived.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Has to finish while the download is still held; release() comes after it.
  EXPECT_EQ(harness.call("uninstall_plugin", R"({"pluginId":"a"})").json, "null");
  release();
  EXPECT_EQ(download.get().json, R"("Download failed with status: 404 Not Found")");
}

}  // namespace
}  // namespace korvath
