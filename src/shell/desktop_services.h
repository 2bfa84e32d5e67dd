// The shell services that are the same in both modes: the XDG folders, handing an
// address to xdg-open, and restarting the program in place. Each is safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"

namespace korvath::shell {

// data = $XDG_DATA_HOME or ~/.local/share, config = $XDG_CONFIG_HOME or ~/.config,
// local data = data, cache = $XDG_CACHE_HOME or ~/.cache, each joined with the
// identifier; a relative XDG variable is ignored. Resource folder = the executable's.
class XdgPaths : public PathResolver {
 public:
  std::optional<std::filesystem::path> app_data_dir() const override;
  std::optional<std::filesystem::path> app_config_dir() const override;
  std::optional<std::filesystem::path> app_local_data_dir() const override;
  std::optional<std::filesystem::path> app_cache_dir() const override;
  std::optional<std::filesystem::path> resource_dir() const override;
};

// Starts `xdg-open URL` with an argument vector (no shell) and reaps it in the background.
class XdgUrlOpener : public UrlOpener {
 public:
  Status open(std::string_view url) override;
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
