// A PathResolver whose folders a test sets, and an Environment whose variables a
// test sets; a folder or variable left unset answers none.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/app_handle.h"

namespace korvath::testing {

// Each override answers a copy of its public field, so a test may set or clear a field at any time
// and the next call sees the change. The fields start out as nullopt.
class FixedPaths final : public PathResolver {
 public:
  std::optional<std::filesystem::path> data, config, local, cache, resource, home, dev;

  std::optional<std::filesystem::path> app_data_dir() const override { return data; }
  std::optional<std::filesystem::path> app_config_dir() const override { return config; }
  std::optional<std::filesystem::path> app_local_data_dir() const override { return local; }
  std::optional<std::filesystem::path> app_cache_dir() const override { return cache; }
  std::optional<std::filesystem::path> resource_dir() const override { return resource; }
  std::optional<std::filesystem::path> home_dir() const override { return home; }
  std::optional<std::filesystem::path> dev_dir() const override { return dev; }
};

class FixedEnvironment final : public Environment {
 public:
  FixedEnvironment() = default;
  explicit FixedEnvironment(std::map<std::string, std::string, std::less<>> values) : values(std::move(values)) {}

  // A variable set to an empty string is answered as that empty string; a name missing from the
  // map gives nullopt.
  std::optional<std::string> variable(std::string_view name) const override {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }

  // std::less<> lets find() take the string_view given to variable() directly; with the default
  // comparator a std::string would have to be built first.
  std::map<std::string, std::string, std::less<>> values;
};

}  // namespace korvath::testing
