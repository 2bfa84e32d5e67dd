/*
 * Checks how command line arguments become options and how those options, with two facts about the
 * build and the display, select window or browser mode. Parsing gives either a full set of options
 * or an error text.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvath::shell {
namespace {

Result<Options> parse(std::vector<const char*> args) { return parse_options(args); }

TEST(Options, BrowserAndPortForms) {
  auto none = parse({});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->browser);
  EXPECT_EQ(none->port, 0);

  auto spaced = parse({"--browser", "--port", "8123"});
  ASSERT_TRUE(spaced.ok());
  EXPECT_TRUE(spaced->browser);
  EXPECT_EQ(spaced->port, 8123);

  auto joined = parse({"--port=65535", "--browser"});
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->port, 65535);
}

TEST(Options, BadInputIsRefusedWithAReason) {
  // 65536 is one above the highest port and 12x starts as a number but doesn't end as one. An
  // empty value after the equals sign is an invalid port, while a missing argument has its own
  // message.
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{"--port"}, "--port needs a value"},
      {{"--port", "65536"}, "invalid port: 65536"},
      {{"--port", "-1"}, "invalid port: -1"},
      {{"--port", "12x"}, "invalid port: 12x"},
      {{"--port="}, "invalid port: "},
      {{"--window"}, "unknown option: --window"},
  };
  for (const auto& [args, error] : cases) {
    auto result = parse(args);
    ASSERT_FALSE(result.ok()) << error;
    EXPECT_EQ(result.error(), error);
  }
}

TEST(Options, WindowOnlyWhenBuiltWithADisplayAndNotRefused) {
  Options plain;
  Options browser;
  browser.browser = true;
  // Window needs both flags true and no browser option; one failing condition is enough for
  // Browser.
  EXPECT_EQ(choose_mode(plain, true, true), Mode::Window);
  EXPECT_EQ(choose_mode(browser, true, true), Mode::Browser);
  EXPECT_EQ(choose_mode(plain, true, false), Mode::Browser);
  EXPECT_EQ(choose_mode(plain, false, true), Mode::Browser);
}

}  // namespace
}  // namespace korvath::shell
