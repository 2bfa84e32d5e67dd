/*
 * Reads an optional configuration file from the data directory, checks it strictly and serves it
 * to the page as JSON. The command handler gets the directory from the shared state, calls the
 * reader, and answers "null" when there is no file. A file that exists but is unreadable or
 * malformed rejects the call instead.
 */
#include "app/community_config.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "app/app_state.h"
#include "base/read_file.h"
#include "json/fields.h"
#include "json/reader.h"
#include "json/writer.h"

namespace korvath {

namespace {

// The complete set of accepted keys. Each is required, and a key's position here is its index in
// the seen array.
constexpr std::array<std::string_view, 6> kProjectKeys{
    "apiKey", "authDomain", "projectId", "storageBucket", "messagingSenderId", "appId"};

// A configuration is a few short texts.
constexpr uint64_t kMaxConfigBytes = 64 * 1024;

Error invalid(std::string_view cause) {
  return make_error("Invalid " + std::string(kCommunityConfigFileName) + ": " + std::string(cause));
}

}  // namespace

Result<std::optional<std::string>> read_community_config(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = data_dir / kCommunityConfigFileName;
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as present
  // and leads to a read error rather than to "no configuration".
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::optional<std::string>{};
  Result<std::string> bytes = read_file_bytes(path, kMaxConfigBytes);
  if (!bytes.ok()) return make_error("Failed to read " + std::string(kCommunityConfigFileName) + ": " + bytes.error());
  Result<json::Node> parsed = json::parse(*bytes);
  if (!parsed.ok()) return invalid(parsed.error());
  if (!parsed->is_object()) return invalid("expected an object");

  json::Writer out(false);
  out.begin_object();
  // One flag per known key catches repeats now and gaps after the loop. For example, projectId
  // sets seen[2], so a second projectId is refused.
  std::array<bool, kProjectKeys.size()> seen{};
  for (const auto& [key, value] : parsed->members) {
    const auto known = std::find(kProjectKeys.begin(), kProjectKeys.end(), key);
    if (known == kProjectKeys.end()) return invalid("unknown key `" + key + "`");
    const std::size_t index = static_cast<std::size_t>(known - kProjectKeys.begin());
    if (seen[index]) return invalid("duplicate key `" + key + "`");
    seen[index] = true;
    Result<std::string> text = json::read_string(value);
    if (!text.ok()) return invalid("`" + key + "`: " + text.error());
    if (text->empty()) return invalid("`" + key + "` is empty");
    // Output is written while checking, in the file's own key order; an early return simply drops
    // the partial text.
    out.key(key);
    out.string(*text);
  }
  out.end_object();
  // Unknown and repeated keys are already refused, so passing this loop means exactly the listed
  // keys were present. The first gap in list order is the one reported.
  for (std::size_t i = 0; i < kProjectKeys.size(); ++i) {
    if (!seen[i]) return invalid("missing field `" + std::string(kProjectKeys[i]) + "`");
  }
  return std::optional<std::string>{out.take()};
}

void add_community_commands(CommandRegistry& registry) {
  registry.add_task("get_community_config", [](CommandEnv env, Args) -> boost::asio::awaitable<Reply> {
    const std::filesystem::path data_dir = co_await data_dir_of(*env.state);
    KORVATH_CO_TRY(std::optional<std::string> config, read_community_config(data_dir));
    co_return config ? *config : std::string(kNullReply);
  });
}

}  // namespace korvath
