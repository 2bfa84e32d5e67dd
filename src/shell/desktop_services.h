// The shell services that are the same in both modes: the process environment,
// the XDG folders, handing an address to xdg-open, and restarting the program in
// place. Each is safe from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app_handle.h"

namespace korvath::shell {

// The environment this process was started with.
class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) const override;
};

// data = $XDG_DATA_HOME or ~/.local/share, config = $XDG_CONFIG_HOME or ~/.config,
// local data = data, cache = $XDG_CACHE_HOME or ~/.cache, each joined with the
// identifier; a relative XDG variable is ignored. Home = $HOME when absolute,
// else the user database's. Resource folder = the executable's. Development
// folder = the one compiled in (builds from the source tree only).
class XdgPaths : public PathResolver {
 public:
  explicit XdgPaths(std::shared_ptr<const Environment> environment = std::make_shared<ProcessEnvironment>());
  std::optional<std::filesystem::path> app_data_dir() const override;
  std::optional<std::filesystem::path> app_config_dir() const override;
  std::optional<std::filesystem::path> app_local_data_dir() const override;
  std::optional<std::filesystem::path> app_cache_dir() const override;
  std::optional<std::filesystem::path> resource_dir() const override;
  std::optional<std::filesystem::path> home_dir() const override;
  std::optional<std::filesystem::path> dev_dir() const override;

 private:
  // $variable when it is an absolute path, else home/fallback; joined with the identifier.
  std::optional<std::filesystem::path> xdg_dir(std::string_view variable, const char* fallback) const;

  std::shared_ptr<const Environment> environment_;
};

// Starts `xdg-open URL` (or another opener program, looked up on PATH) with an
// argument vector (no shell) and reaps it in the background.
class XdgUrlOpener : public UrlOpener {
 public:
  explicit XdgUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  Status open(std::string_view url) override;

 private:
  std::string program_;
};

// Re-executes /proc/self/exe with the arguments the program was started with.
class ExecRestarter : public Restarter {
 public:
  explicit ExecRestarter(std::vector<std::string> argv);
  [[noreturn]] void restart() override;

 private:
  std::vector<std::string> argv_;
};

}  // namespace korvath::shell
