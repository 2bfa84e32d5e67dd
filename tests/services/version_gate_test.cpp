// The version gate against a real endpoint on 127.0.0.1, with recording dialogs and
// URL opener; the application-info commands with a temporary resource folder.
#include "services/version_gate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_info_commands.h"
#include "app/commands.h"
#include "json/reader.h"
#include "json/writer.h"
#include "services/changelog.h"
#include "support/fixed_paths.h"
#include "support/http_server.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kPath = "/version-check-desktop.php";
// The dialog texts are written out again here, so a change of wording in the gate has to be made
// in both places.
const std::string kConnectionTitle = "Korvath Desktop \u2014 Connection Required";
const std::string kConnectionText =
    "Unable to verify this version of Korvath Desktop. Please check your internet connection and "
    "try again.";
const std::string kBlockedTitle = "Korvath Desktop \u2014 Version Blocked";
const std::string kDefaultBlockedText =
    "This version of Korvath Desktop is no longer supported. Please update to the latest version.";

// Records what the shell was asked to do, in order, in one shared log.
struct ShellLog {
  std::vector<std::string> events;
};

// Writes each message as one line into the log it shares with RecordingUrls, so a test can check
// that the dialog came before the opened address.
class RecordingDialogs : public DialogService {
 public:
  explicit RecordingDialogs(std::shared_ptr<ShellLog> log) : log_(std::move(log)) {}
  void message(std::string_view title, std::string_view text, MessageKind kind,
               std::string_view button_label) override {
    // Each expected entry says "info", so a message of another kind shows up as a mismatch.
    std::string kind_name = kind == MessageKind::Info ? "info" : "other";
    log_->events.push_back("dialog|" + kind_name + "|" + std::string(title) + "|" +
                           std::string(text) + "|" + std::string(button_label));
  }
  void pick_folder(std::string_view, std::function<void(std::optional<std::string>)>) override {
    // The callback is left uncalled. Reaching this at all fails the test.
    ADD_FAILURE() << "no folder picker expected";
  }

 private:
  std::shared_ptr<ShellLog> log_;
};

// Opens nothing. It records the address first and then returns the preset answer, so an attempt
// that fails is in the log as well.
class RecordingUrls : public UrlOpener {
 public:
  explicit RecordingUrls(std::shared_ptr<ShellLog> log, Status answer = {})
      : log_(std::move(log)), answer_(std::move(answer)) {}
  Status open(std::string_view url) override {
    log_->events.push_back("open|" + std::string(url));
    return answer_;
  }

 private:
  std::shared_ptr<ShellLog> log_;
  Status answer_;
};

// Builds a handle with the two recorders and fixed paths. No environment is set, and an empty
// resource means the resource folder is unknown.
AppHandle make_handle(const std::shared_ptr<ShellLog>& log, Status open_answer = {},
                      std::optional<fs::path> resource = std::nullopt) {
  AppHandle handle;
  handle.dialogs = std::make_shared<RecordingDialogs>(log);
  handle.urls = std::make_shared<RecordingUrls>(log, std::move(open_answer));
  auto paths = std::make_shared<testing::FixedPaths>();
  paths->resource = std::move(resource);
  handle.paths = paths;
  return handle;
}

// Must build the same text as RecordingDialogs::message for an Info message; a change to one needs
// the same change in the other.
std::string dialog(const std::string& title, const std::string& text, const std::string& button) {
  return "dialog|info|" + title + "|" + text + "|" + button;
}

// An endpoint that answers every request with one fixed reply and remembers the targets.
class Endpoint {
 public:
  explicit Endpoint(HttpServer::Response reply)
      : server_([this, reply](const HttpServer::Request& request) {
          // check_version blocks the calling thread until the reply is there, so this handler runs
          // on another one and the list needs the lock.
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
          return reply;
        }) {}

  std::string url() const { return server_.url(std::string(kPath)); }
  // Returns a copy made under the lock, so the test can go through it while the server is still
  // up.
  std::vector<HttpServer::Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::vector<HttpServer::Request> requests_;
  // Declared last, so it starts after the mutex and the list its handler uses exist, and is
  // destroyed before them.
  HttpServer server_;
};

HttpServer::Response json_reply(std::string body, int status = 200) {
  return HttpServer::Response{status, "application/json", std::move(body), {}};
}

// A loopback port with nothing listening on it.
unsigned short closed_port() {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port.
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  // Read before the close, because a closed acceptor has no local endpoint to ask.
  unsigned short port = acceptor.local_endpoint().port();
  acceptor.close();
  return port;
}

TEST(CheckVersion, SendsOneGetWithTheVersionQueryAndNoHeadersOfItsOwn) {
  Endpoint endpoint(json_reply(R"({"valid":true})"));
  Result<VersionCheckResponse> reply = check_version(endpoint.url());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply->valid);

  auto requests = endpoint.requests();
  // Exactly one request: a good reply is not asked for twice.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The running version goes into the query. This number and the one in the get_app_version test
  // have to move with the application's version.
  EXPECT_EQ(requests[0].target, "/version-check-desktop.php?version=1.14.0");
  EXPECT_EQ(requests[0].headers.count("user-agent"), 0u);
  EXPECT_THAT(requests[0].body, IsEmpty());
}

TEST(CheckVersion, ErrorTextsNameTheStageThatFailed) {
  // The two prefixes split the failures by stage: no reply at all is a failed check, while a reply
  // that arrived but cannot be read or parsed is an invalid response.
  std::string no_server = "http://127.0.0.1:" + std::to_string(closed_port()) + std::string(kPath);
  Result<VersionCheckResponse> unreachable = check_version(no_server);
  ASSERT_FALSE(unreachable.ok());
  EXPECT_THAT(unreachable.error(), StartsWith("Version check failed: "));

  Endpoint html({200, "text/html", "<html><body>Service unavailable</body></html>", {}});
  Result<VersionCheckResponse> not_json = check_version(html.url());
  ASSERT_FALSE(not_json.ok());
  EXPECT_THAT(not_json.error(), StartsWith("Invalid version check response: "));

  // A body beyond the reply cap is a body that could not be read.
  Endpoint huge(json_reply(R"({"valid":true,"message":")" + std::string(2 << 20, 'x') + "\"}"));
  // The message alone is 2 << 20 = 2,097,152 bytes. The server did answer, so this counts as an
  // invalid response although the JSON is well formed.
  Result<VersionCheckResponse> too_big = check_version(huge.url());
  ASSERT_FALSE(too_big.ok());
  EXPECT_THAT(too_big.error(), StartsWith("Invalid version check response: "));

  // An address that is not http fails before there is any reply, so it belongs to the first stage.
  Result<VersionCheckResponse> bad_scheme =
      check_version("ftp://127.0.0.1/version-check-desktop.php");
  ASSERT_FALSE(bad_scheme.ok());
  EXPECT_THAT(bad_scheme.error(), StartsWith("Version check failed: "));
}

// One row of the gate's table: the server's reply and what must come of it.
struct GateCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique in the table.
  std::string name;
  HttpServer::Response reply;
  bool proceed;
  // The JSON text handed on for the page; empty when there is no update or the gate stops the
  // start.
  std::optional<std::string> update_info;
  // The dialogs and opened addresses in order. An empty list means the user sees nothing.
  std::vector<std::string> shell_events;
};

class RunVersionGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(RunVersionGate, Outcome) {
  const GateCase& c = GetParam();
  Endpoint endpoint(c.reply);
  auto log = std::make_shared<ShellLog>();
  GateOutcome outcome = run_version_gate(make_handle(log), endpoint.url());
  EXPECT_EQ(outcome.proceed, c.proceed);
  EXPECT_EQ(outcome.update_info, c.update_info);
  EXPECT_EQ(log->events, c.shell_events);
}

// The body decides and not the status: a 500 with valid true still proceeds. A refusal shows its
// message, even an empty one, or the default text if it has none. The button reads "Download
// Update" as soon as download_url is present, but only a web address is opened, so "" and a file
// address end with the dialog. A body that cannot be parsed, such as valid given as text, stops
// the start with the connection dialog.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, RunVersionGate,
    ::testing::Values(
        GateCase{"ValidWithoutUpdate", json_reply(R"({"valid":true})"), true, std::nullopt, {}},
        GateCase{"ValidWithUpdateFalseKeepsNoInfo",
                 json_reply(R"({"valid":true,"update_available":false,"latest_version":"2.0.0",)"
                            R"("download_url":"https://example.org/dl"})"),
                 true,
                 std::nullopt,
                 {}},
        GateCase{"ValidWithUpdate",
                 json_reply(R"({"valid":true,"update_available":true,"latest_version":"1.15.0"})"),
                 true,
                 R"({"changelog_url":null,"download_url":null,"latest_version":"1.15.0",)"
                 R"("update_available":true})",
                 {}},
        GateCase{"ValidWithFullUpdate",
                 json_reply(R"({"valid":true,"channel":"stable","update_available":true,)"
                            R"("latest_version":"1.15.0","download_url":"https://example.org/d",)"
                            R"("changelog_url":"https://example.org/c?v=\"1\"","extra":[1,2]})"),
                 true,
                 R"({"changelog_url":"https://example.org/c?v=\"1\"",)"
                 R"("download_url":"https://example.org/d","latest_version":"1.15.0",)"
                 R"("update_available":true})",
                 {}},
        GateCase{"ServerErrorStatusWithValidBody",
                 json_reply(R"({"valid":true})", 500),
                 true,
                 std::nullopt,
                 {}},
        GateCase{"RefusedWithoutDownloadAddress",
                 json_reply(R"({"valid":false})"),
                 false,
                 std::nullopt,
                 {dialog(kBlockedTitle, kDefaultBlockedText, "OK")}},
        GateCase{"RefusedWithMessageAndDownloadAddress",
                 json_reply(R"({"valid":false,"message":"Too old.","update_available":true,)"
                            R"("download_url":"https://example.org/get?os=linux&arch=x64"})"),
                 false,
                 std::nullopt,
                 {dialog(kBlockedTitle, "Too old.", "Download Update"),
                  "open|https://example.org/get?os=linux&arch=x64"}},
        GateCase{"RefusedWithEmptyMessageAndEmptyAddress",
                 json_reply(R"({"valid":false,"message":"","download_url":""})"),
                 false,
                 std::nullopt,
                 {dialog(kBlockedTitle, "", "Download Update")}},
        GateCase{"RefusedWithNonWebDownloadAddressOpensNothing",
                 json_reply(R"({"valid":false,"download_url":"file:///etc/passwd"})"),
                 false,
                 std::nullopt,
                 {dialog(kBlockedTitle, kDefaultBlockedText, "Download Update")}},
        GateCase{"HtmlBody",
                 {200, "text/html", "<html><body>Maintenance</body></html>", {}},
                 false,
                 std::nullopt,
                 {dialog(kConnectionTitle, kConnectionText, "OK")}},
        GateCase{"EmptyBody",
                 json_reply(""),
                 false,
                 std::nullopt,
                 {dialog(kConnectionTitle, kConnectionText, "OK")}},
        GateCase{"ValidAsText",
                 json_reply(R"({"valid":"true"})"),
                 false,
                 std::nullopt,
                 {dialog(kConnectionTitle, kConnectionText, "OK")}},
        GateCase{"RefusedWithNumberAsMessage",
                 json_reply(R"({"valid":false,"message":5})"),
                 false,
                 std::nullopt,
                 {dialog(kConnectionTitle, kConnectionText, "OK")}}),
    [](const auto& info) { return info.param.name; });

// Kept out of the table because each row there runs a server. No reply has the same outcome as an
// unreadable one: the application does not start.
TEST(RunVersionGateWithoutServer, ShowsTheConnectionDialogAndStops) {
  auto log = std::make_shared<ShellLog>();
  std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + std::string(kPath);
  GateOutcome outcome = run_version_gate(make_handle(log), url);
  EXPECT_FALSE(outcome.proceed);
  EXPECT_EQ(outcome.update_info, std::nullopt);
  EXPECT_THAT(log->events, ElementsAre(dialog(kConnectionTitle, kConnectionText, "OK")));
}

TEST(RunVersionGateRefused, AFailedOpenIsIgnored) {
  Endpoint endpoint(json_reply(R"({"valid":false,"download_url":"https://example.org/dl"})"));
  auto log = std::make_shared<ShellLog>();
  // The opener records the address and then reports an error. No second dialog follows, and the
  // outcome is that of any refusal.
  GateOutcome outcome =
      run_version_gate(make_handle(log, make_error("no handler for https")), endpoint.url());
  EXPECT_FALSE(outcome.proceed);
  EXPECT_THAT(log->events,
              ElementsAre(dialog(kBlockedTitle, kDefaultBlockedText, "Download Update"),
                          "open|https://example.org/dl"));
}

TEST(VersionCheckUrl, EnvironmentReplacesTheCompiledAddressUnlessEmpty) {
  auto environment = std::make_shared<testing::FixedEnvironment>();
  AppHandle handle;
  handle.environment = environment;

  std::string compiled = version_check_url(handle);
  EXPECT_THAT(compiled, Not(IsEmpty()));
  // A handle without an environment is allowed and gives the compiled address.
  EXPECT_EQ(version_check_url(AppHandle{}), compiled);
  // The handle shares this object, so the new value is seen on the next call without building the
  // handle again.
  environment->values["KORVATH_VERSION_CHECK_URL"] = "http://127.0.0.1:9/version-check-desktop.php";
  EXPECT_EQ(version_check_url(handle), "http://127.0.0.1:9/version-check-desktop.php");
  // Set but empty counts as not set; otherwise the check would go to an empty address.
  environment->values["KORVATH_VERSION_CHECK_URL"] = "";
  EXPECT_EQ(version_check_url(handle), compiled);
}

// ---- application-info commands ----

class AppInfoCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    add_app_info_commands(registry_);
    // The process id and the test name keep runs side by side out of each other's folders. What an
    // earlier run with the same id left behind is removed before the folders are made.
    root_ = fs::temp_directory_path() /
            ("korvath-app-info-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "resource" / "_up_");
    log_ = std::make_shared<ShellLog>();
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path resource() const { return root_ / "resource"; }

  // Creates missing parents and replaces a file already there, which lets a loop write the same
  // changelog again with other bytes. Binary mode keeps the bytes as given.
  static void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  // Built anew for each call, so a test can replace update_info_ or pass another opener answer
  // between two calls. The shell log stays the same one throughout.
  CommandEnv env(Status open_answer = {}) {
    CommandEnv e;
    e.app = make_handle(log_, std::move(open_answer), resource());
    e.update_info = update_info_;
    return e;
  }

  // Runs a main-thread command directly, without the dispatcher, after checking that it is
  // registered as one.
  Reply call_main(const std::string& name, json::Node args, Status open_answer = {}) {
    const CommandRegistry::Entry* entry = registry_.find(name);
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(entry->runs_on, RunsOn::Main);
    return entry->main(env(std::move(open_answer)), Args(name, std::move(args), false));
  }

  // Runs a task command to its end on an io_context of its own and returns its reply, so the tests
  // can call it like a plain function.
  Reply call_task(const std::string& name) {
    const CommandRegistry::Entry* entry = registry_.find(name);
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(entry->runs_on, RunsOn::Task);
    boost::asio::io_context io;
    // Optional because there is no reply until the coroutine has finished.
    std::optional<Reply> reply;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
          // Named locals: g++ 12 mishandles non-trivial temporaries around co_await.
          CommandEnv task_env = env();
          Args args(name, json::Node{}, false);
          boost::asio::awaitable<Reply> task = entry->task(std::move(task_env), std::move(args));
          reply.emplace(co_await std::move(task));
        },
        boost::asio::detached);
    // Returns when the coroutine has no work left. The locals it holds by reference outlive it,
    // and the reply has been filled in by then.
    io.run();
    return std::move(*reply);
  }

  static json::Node url_args(const std::string& url) {
    return json::parse(R"({"url":)" + json::quote(url) + "}").value();
  }

  CommandRegistry registry_;
  fs::path root_;
  std::shared_ptr<ShellLog> log_;
  // The pointer itself is set from the start; it is the optional behind it that is empty, and
  // get_update_info answers that as null. The content is const, so a test swaps the pointer to
  // change it.
  std::shared_ptr<const std::optional<std::string>> update_info_ =
      std::make_shared<const std::optional<std::string>>();
};

TEST_F(AppInfoCommands, VersionAndUpdateInfoAreJsonStrings) {
  Reply version = call_main("get_app_version", json::Node{});
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(*version, "\"1.14.0\"");

  Reply none = call_main("get_update_info", json::Node{});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "null");

  update_info_ = std::make_shared<const std::optional<std::string>>(
      R"({"changelog_url":null,"download_url":null,"latest_version":"1.15.0","update_available":true})");
  Reply info = call_main("get_update_info", json::Node{});
  ASSERT_TRUE(info.ok());
  // The update info is JSON text already, and the reply wraps it in a JSON string once more. Its
  // quotes are therefore escaped, and the receiver has to parse twice.
  EXPECT_EQ(*info,
            R"("{\"changelog_url\":null,\"download_url\":null,\"latest_version\":\"1.15.0\",)"
            R"(\"update_available\":true}")");
}

TEST_F(AppInfoCommands, OpenExternalUrlOpensOnlyWebAddresses) {
  for (std::string refused :
       {"mailto:someone@example.org", "file:///etc/passwd", "HTTPS://example.org/",
        "Http://example.org/", "", "javascript:1", " https://example.org/"}) {
    Reply reply = call_main("open_external_url", url_args(refused));
    ASSERT_FALSE(reply.ok()) << refused;
    EXPECT_EQ(reply.error(), "Only http/https URLs are allowed") << refused;
  }
  // None of the refused addresses got as far as the opener.
  EXPECT_THAT(log_->events, IsEmpty());

  std::string address = "https://example.org/search?q=a%20b&page=2&sort=new";
  Reply opened = call_main("open_external_url", url_args(address));
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(*opened, "null");
  // The address arrives unchanged: %20 is not decoded and the ampersands are not escaped.
  EXPECT_THAT(log_->events, ElementsAre("open|" + address));

  // Here the opener's error goes back to the caller, unlike in the gate, which ignores it.
  Reply failed = call_main("open_external_url", url_args("http://example.org/"),
                           make_error("xdg-open could not be started"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "xdg-open could not be started");
}

TEST_F(AppInfoCommands, ChangelogInUpFolderWinsOverResourceFolder) {
  // Both places hold a file, so the answer shows the order of the search: the _up_ folder comes
  // before the resource folder.
  write(resource() / "_up_" / "CHANGELOG.md", "# From _up_\n");
  write(resource() / "CHANGELOG.md", "# From resource\n");
  Reply reply = call_task("get_changelog");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "\"# From _up_\\n\"");
}

TEST_F(AppInfoCommands, ChangelogInResourceFolderOnly) {
  write(resource() / "CHANGELOG.md", "## 1.14.0 — “quoted” ✓ 🎉\n");
  Reply reply = call_task("get_changelog");
  ASSERT_TRUE(reply.ok()) << reply.error();
  // Characters beyond ASCII go into the reply as they are; only the line feed is escaped.
  EXPECT_EQ(*reply, "\"## 1.14.0 — “quoted” ✓ 🎉\\n\"");
}

TEST_F(AppInfoCommands, EmptyChangelogIsEmptyText) {
  write(resource() / "CHANGELOG.md", "");
  Reply reply = call_task("get_changelog");
  ASSERT_TRUE(reply.ok()) << reply.error();
  // A changelog that exists but is empty is a success and not "CHANGELOG.md not found".
  EXPECT_EQ(*reply, "\"\"");
}

TEST_F(AppInfoCommands, FolderNamedChangelogStopsTheSearchWithItsReadError) {
  // A folder under the changelog's name counts as found. Its read error ends the search, so the
  // good file in the next place is not tried.
  fs::create_directories(resource() / "_up_" / "CHANGELOG.md");
  write(resource() / "CHANGELOG.md", "readable but never reached");
  Reply reply = call_task("get_changelog");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Is a directory");
}

TEST_F(AppInfoCommands, InvalidUtf8FailsInsteadOfBeingReplaced) {
  // In order: a Latin-1 byte with no continuation, an overlong slash, the surrogate U+D800,
  // U+110000, which is one past the last code point, and a three-byte character cut off at the end
  // of the file.
  for (std::string bytes :
       {std::string("caf\xE9\n"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
        std::string("\xF4\x90\x80\x80"), std::string("ok \xE2\x82")}) {
    write(resource() / "CHANGELOG.md", bytes);
    Reply reply = call_task("get_changelog");
    ASSERT_FALSE(reply.ok()) << bytes;
    EXPECT_THAT(reply.error(), HasSubstr("invalid UTF-8")) << bytes;
  }
}

TEST_F(AppInfoCommands, ChangelogSearchFallsBackToTheDevelopmentFolderParent) {
  write(root_ / "CHANGELOG.md", "from the source tree");
  fs::create_directories(root_ / "src");

  // The file lies beside src, not in it: the last place searched is the parent of the development
  // folder. The resource folder is known here but holds no changelog.
  Result<std::string> from_dev = read_changelog(resource(), root_ / "src");
  ASSERT_TRUE(from_dev.ok()) << from_dev.error();
  EXPECT_EQ(*from_dev, "from the source tree");

  // An unknown resource folder skips straight to the development folder.
  Result<std::string> no_resource = read_changelog(std::nullopt, root_ / "src");
  ASSERT_TRUE(no_resource.ok()) << no_resource.error();
  EXPECT_EQ(*no_resource, "from the source tree");

  // The file is still in root_, one level above the resource folder, but without a development
  // folder that place is not searched.
  Result<std::string> nowhere = read_changelog(resource(), std::nullopt);
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), "CHANGELOG.md not found");

  // With neither folder known there is no place to look, and the error is the same as for a search
  // that finds nothing.
  Result<std::string> nothing_known = read_changelog(std::nullopt, std::nullopt);
  ASSERT_FALSE(nothing_known.ok());
  EXPECT_EQ(nothing_known.error(), "CHANGELOG.md not found");
}

}  // namespace
}  // namespace korvath
