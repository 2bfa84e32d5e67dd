// A PathResolver whose folders a test sets; a folder left unset answers none.
#pragma once

#include <filesystem>
#include <optional>

#include "app/app_handle.h"

namespace korvath::testing {

class FixedPaths final : public PathResolver {
 public:
  std::optional<std::filesystem::path> data, config, local, cache, resource;

  std::optional<std::filesystem::path> app_data_dir() const override { return data; }
  std::optional<std::filesystem::path> app_config_dir() const override { return config; }
  std::optional<std::filesystem::path> app_local_data_dir() const override { return local; }
  std::optional<std::filesystem::path> app_cache_dir() const override { return cache; }
  std::optional<std::filesystem::path> resource_dir() const override { return resource; }
};

}  // namespace korvath::testing
