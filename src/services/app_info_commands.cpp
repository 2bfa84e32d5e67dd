/*
 * Answers commands with JSON text or an error. The handlers are bound to their names at the end:
 * three as main commands, the change log, which reads from disk, as a task. The address check and
 * the file search take their opener and folders as parameters, so they work without a CommandEnv.
 */
#include "services/app_info_commands.h"

#include <system_error>
#include <vector>

#include "app/dev_dir.h"
#include "base/read_file.h"
#include "json/writer.h"

namespace korvath {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChangelogName = "CHANGELOG.md";

Reply get_app_version(const CommandEnv&, const Args&) { return json::quote(kAppVersion); }

Reply get_update_info(const CommandEnv& env, const Args&) {
  // Both levels are tested: the outer one may be missing or the inner one empty, and either gives
  // the null reply.
  if (!env.update_info || !*env.update_info) return std::string(kNullReply);
  return json::quote(**env.update_info);
}

Reply open_external_url(const CommandEnv& env, const Args& args) {
  KORVATH_TRY(std::string url, args.text("url"));
  KORVATH_CHECK(launch_external_url(*env.app.urls, url));
  return std::string(kNullReply);
}

// The environment is taken by value because the coroutine body can run after the caller's own copy
// is gone.
boost::asio::awaitable<Reply> get_changelog(CommandEnv env, Args) {
  Result<std::string> text = read_changelog(env.app.paths->resource_dir(), compiled_dev_dir());
  if (!text) co_return std::move(text).take_error();
  co_return json::quote(*text);
}

}  // namespace

Status launch_external_url(UrlOpener& opener, std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return make_error("Only http/https URLs are allowed");
  }
  return opener.open(url);
}

Result<std::string> read_changelog(const std::optional<fs::path>& resource_dir,
                                   const std::optional<fs::path>& dev_dir) {
  std::vector<fs::path> candidates;
  if (resource_dir) {
    candidates.push_back(*resource_dir / "_up_" / kChangelogName);
    candidates.push_back(*resource_dir / kChangelogName);
  }
  if (dev_dir) candidates.push_back(*dev_dir / ".." / kChangelogName);

  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    fs::file_status status = fs::status(candidate, ec);
    // Nothing there, or nothing we may look at: try the next place.
    if (ec || !fs::exists(status)) continue;
    // A read error is returned too, so a broken file is reported instead of being hidden by a
    // later candidate.
    return read_utf8_file(candidate);
  }
  return make_error("CHANGELOG.md not found");
}

void add_app_info_commands(CommandRegistry& registry) {
  registry.add_main("get_app_version", get_app_version);
  registry.add_main("get_update_info", get_update_info);
  registry.add_main("open_external_url", open_external_url);
  registry.add_task("get_changelog", get_changelog);
}

}  // namespace korvath
