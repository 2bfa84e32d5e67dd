// The wiki, form-post and font commands through the dispatcher, with the wiki's
// base address pointed at a loopback server by the handle's environment.
#include "app/aux_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/command_harness.h"
#include "support/fixed_paths.h"
#include "support/http_server.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

using test::HttpServer;
using testing::Answer;
using testing::CommandHarness;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds the commands under test and no others, so a call by name through the harness can reach
// nothing else.
CommandRegistry aux_registry() {
  CommandRegistry registry;
  add_aux_commands(registry);
  return registry;
}

class AuxCommandsTest : public ::testing::Test {
 protected:
  // The handler plays the wiki for all tests. Its search answer consists of parallel lists, with
  // the title in the second and the address in the fourth, which the command has to pair up.
  AuxCommandsTest()
      : server_([](const HttpServer::Request& r) {
          if (r.target.starts_with("/w/api.php")) {
            return HttpServer::Response{200, "application/json", R"(["q",["Fire"],[""],["https://w/Fire"]])", {}};
          }
          if (r.target == "/w/Page") {
            return HttpServer::Response{200, "text/html", "<title>P - Threnmoor MUD Wiki</title><img src=\"/i.gif\">", {}};
          }
          if (r.target == "/i.gif") return HttpServer::Response{200, "image/gif", "GIF89a", {}};
          // Sends the request body back, which lets the form test see how its fields were encoded.
          return HttpServer::Response{404, "text/plain", "no " + r.body, {}};
        }),
        harness_(aux_registry(), AppState(test::test_runtime().executor()), wiki_handle(server_)) {}

  // The server's port differs from run to run, so the base address is read from the running server
  // and put into a fixed environment.
  static AppHandle wiki_handle(const HttpServer& server) {
    AppHandle app;
    app.environment = std::make_shared<testing::FixedEnvironment>(
        std::map<std::string, std::string, std::less<>>{{"KORVATH_WIKI_BASE_URL", server.url("")}});
    return app;
  }

  // Must stay ahead of harness_: members are built in this order, and the harness needs the
  // server's address.
  HttpServer server_;
  CommandHarness harness_;
};

TEST_F(AuxCommandsTest, WikiCommandsAnswerCompactJson) {
  Answer search = harness_.call("wiki_search", R"({"query":"fire"})");
  ASSERT_TRUE(search.ok) << search.json;
  EXPECT_EQ(search.json, R"([{"title":"Fire","url":"https://w/Fire"}])");

  const std::string page_url = server_.url("/w/Page");
  Answer fetched = harness_.call("wiki_fetch_page", "{\"url\":\"" + page_url + "\"}");
  ASSERT_TRUE(fetched.ok) << fetched.json;
  // The title has lost the wiki's suffix, so "P - Threnmoor MUD Wiki" becomes "P", while the page
  // itself is passed on unchanged.
  EXPECT_EQ(fetched.json, R"({"title":"P","html":"<title>P - Threnmoor MUD Wiki</title><img src=\"/i.gif\">","url":")" +
                              page_url + "\"}");

  Answer saved = harness_.call("wiki_save_page", "{\"url\":\"" + page_url + "\"}");
  ASSERT_TRUE(saved.ok) << saved.json;
  // Saving fetches the image and puts it into the page: the six bytes GIF89a become R0lGODlh in
  // base64. The quotes are escaped because the page is inside a JSON string.
  EXPECT_THAT(saved.json, HasSubstr(R"(<img src=\"data:image/gif;base64,R0lGODlh\">)"));

  Answer refused = harness_.call("wiki_save_page", R"({"url":"https://elsewhere.example/w/Page"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"URL must be from 127.0.0.1\"");
}

TEST_F(AuxCommandsTest, FormPostAndItsArgumentErrors) {
  Answer posted = harness_.call("http_post_form", "{\"url\":\"" + server_.url("/x") + "\",\"fields\":{\"a\":\"1\"}}");
  ASSERT_TRUE(posted.ok) << posted.json;
  // A 404 is still a successful call, because the command hands the status on to its caller. The
  // body shows that the field arrived as a=1.
  EXPECT_EQ(posted.json, R"({"status":404,"body":"no a=1"})");

  Answer number = harness_.call("http_post_form", R"({"url":"http://127.0.0.1/","fields":{"a":1}})");
  EXPECT_FALSE(number.ok);
  // Field values must be text. A number fails when the arguments are read, and the message names
  // both the argument and the command.
  EXPECT_THAT(number.json, StartsWith("\"invalid args `fields` for command `http_post_form`"));

  Answer missing = harness_.call("http_post_form", R"({"url":"http://127.0.0.1/"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_THAT(missing.json, HasSubstr("command http_post_form missing required key fields\""));

  Answer ftp = harness_.call("http_post_form", R"({"url":"ftp://127.0.0.1/","fields":{}})");
  EXPECT_FALSE(ftp.ok);
  EXPECT_EQ(ftp.json, "\"URL must be http(s)://\"");
}

TEST_F(AuxCommandsTest, SystemFontsAnswersBothLists) {
  Answer fonts = harness_.call("get_system_fonts");
  ASSERT_TRUE(fonts.ok) << fonts.json;
  // The installed fonts differ between machines, so only the outline of the answer is checked: two
  // lists, "all" before "monospace".
  EXPECT_THAT(fonts.json, StartsWith("{\"all\":["));
  EXPECT_THAT(fonts.json, HasSubstr("],\"monospace\":["));
}

}  // namespace
}  // namespace korvath
