// The community catalogue's hosted-project configuration: "community-config.json"
// in the data folder, written by the player or operator (the program carries no
// project keys). The command get_community_config takes the data folder under the
// AppState lock, reads the file at each call after releasing it, and answers the
// object, or null when there is no such file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/commands.h"
#include "base/result.h"

namespace korvath {

inline constexpr const char* kCommunityConfigFileName = "community-config.json";

// The file's compact JSON object, or nullopt when the file does not exist. The file
// must be strict JSON holding an object of exactly the six project keys (apiKey,
// authDomain, projectId, storageBucket, messagingSenderId, appId), each a non-empty
// string; anything else answers "Invalid community-config.json: {cause}".
Result<std::optional<std::string>> read_community_config(const std::filesystem::path& data_dir);

void add_community_commands(CommandRegistry& registry);

}  // namespace korvath
