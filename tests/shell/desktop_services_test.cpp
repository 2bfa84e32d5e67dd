#include "shell/desktop_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace korvath::shell {
namespace {

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(XdgPaths, VariablesWinAndEachFolderEndsInTheIdentifier) {
  ScopedEnv env;
  env.set("XDG_DATA_HOME", "/x/data");
  env.set("XDG_CONFIG_HOME", "/x/config");
  env.set("XDG_CACHE_HOME", "/x/cache");
  XdgPaths paths;
  EXPECT_EQ(paths.app_data_dir(), std::filesystem::path("/x/data/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_local_data_dir(), paths.app_data_dir());
  EXPECT_EQ(paths.app_config_dir(), std::filesystem::path("/x/config/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_cache_dir(), std::filesystem::path("/x/cache/com.zirovirevivi.korvath"));
}

TEST(XdgPaths, UnsetEmptyOrRelativeVariablesFallBackToHome) {
  ScopedEnv env;
  env.set("HOME", "/home/player");
  env.set("XDG_DATA_HOME", nullptr);
  env.set("XDG_CONFIG_HOME", "");
  env.set("XDG_CACHE_HOME", "relative/cache");
  XdgPaths paths;
  EXPECT_EQ(paths.app_data_dir(), std::filesystem::path("/home/player/.local/share/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_config_dir(), std::filesystem::path("/home/player/.config/com.zirovirevivi.korvath"));
  EXPECT_EQ(paths.app_cache_dir(), std::filesystem::path("/home/player/.cache/com.zirovirevivi.korvath"));
}

TEST(XdgPaths, ResourceFolderHoldsTheRunningProgram) {
  auto dir = XdgPaths().resource_dir();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(std::filesystem::exists(*dir / "shell_tests"));
}

TEST(XdgUrlOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
  // A stand-in xdg-open on PATH records its arguments, one per line.
  const auto dir = std::filesystem::temp_directory_path() / ("korvath-xdg-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto record = dir / "args.txt";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << record.string() << ".tmp\n"
           << "mv " << record.string() << ".tmp " << record.string() << "\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  ScopedEnv env;
  env.set("PATH", (dir.string() + ":" + std::getenv("PATH")).c_str());

  const std::string url = "https://example.test/a?b=1&c=$(touch x);d='e f'";
  ASSERT_TRUE(XdgUrlOpener().open(url).ok());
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
