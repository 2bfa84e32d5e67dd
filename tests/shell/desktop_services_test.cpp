/*
 * Checks how environment variables become the application's folders and how a web address reaches
 * an external opener program. The folder tests mostly run on a fixed set of variables, so the
 * machine's own environment can't change their results. The opener test puts a recording script in
 * place of the real program and reads back what it received.
 */
#include "shell/desktop_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "support/fixed_paths.h"

namespace korvath::shell {
namespace {

XdgPaths paths_with(std::map<std::string, std::string, std::less<>> variables) {
  return XdgPaths(std::make_shared<testing::FixedEnvironment>(std::move(variables)));
}

TEST(XdgPaths, VariablesWinAndEachFolderEndsInTheIdentifier) {
  XdgPaths paths = paths_with({{"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/config"},
                               {"XDG_CACHE_HOME", "/x/cache"}, {"HOME", "/home/player"}});
  EXPECT_EQ(paths.app_data_dir(), std::filesystem::path("/x/data/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_local_data_dir(), paths.app_data_dir());
  EXPECT_EQ(paths.app_config_dir(), std::filesystem::path("/x/config/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_cache_dir(), std::filesystem::path("/x/cache/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.home_dir(), std::filesystem::path("/home/player"));
}

TEST(XdgPaths, UnsetEmptyOrRelativeVariablesFallBackToHome) {
  // Covers three reasons to pass a variable over: data is unset, config is empty, cache is
  // relative. Each folder then takes its own default below HOME, so the cache ends up under
  // /home/player/.cache and not under the working directory.
  XdgPaths paths = paths_with({{"HOME", "/home/player"}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", "relative/cache"}});
  EXPECT_EQ(paths.app_data_dir(), std::filesystem::path("/home/player/.local/share/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_config_dir(), std::filesystem::path("/home/player/.config/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_cache_dir(), std::filesystem::path("/home/player/.cache/com.zirovirevivi.korvath"));
}

TEST(XdgPaths, ResourceFolderHoldsTheRunningProgram) {
  auto dir = XdgPaths().resource_dir();
  ASSERT_TRUE(dir);
  // Holds only while the test program itself is called shell_tests.
  EXPECT_TRUE(std::filesystem::exists(*dir / "shell_tests"));
}

TEST(XdgUrlOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
  // A stand-in xdg-open records its arguments, one per line.
  const auto dir = std::filesystem::temp_directory_path() / ("korvath-xdg-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto record = dir / "args.txt";
  {
    // The inner scope closes the script before it is run; Linux refuses to execute a file still
    // open for writing.
    std::ofstream script(dir / "xdg-open");
    // The arguments go to a .tmp file that is renamed at the end, so the loop below can't find a
    // half-written record.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << record.string() << ".tmp\n"
           << "mv " << record.string() << ".tmp " << record.string() << "\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);

  // A shell would split or expand the semicolon, the quotes and the $( ) part.
  const std::string url = "https://example.test/a?b=1&c=$(touch x);d='e f'";
  ASSERT_TRUE(XdgUrlOpener((dir / "xdg-open").string()).open(url).ok());
  // Success from open doesn't show that the script has finished, so wait up to 200 times 25 ms,
  // five seconds in all.
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::ifstream in(record);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, url + "\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvath::shell
