/*
 * Answers requests about the program and opens web addresses. Each handler turns its value or
 * failure into a Reply; all are registered as main commands except the change log, which is a
 * task.
 */
#include "app/app_info_commands.h"

#include "base/product.h"
#include "json/writer.h"
#include "services/changelog.h"
#include "services/external_url.h"

namespace korvath {

namespace {

Reply get_app_version(const CommandEnv&, const Args&) { return json::quote(kAppVersion); }

Reply get_update_info(const CommandEnv& env, const Args&) {
  // Either the outer holder or the value inside it may be empty; both cases reply null.
  if (!env.update_info || !*env.update_info) return std::string(kNullReply);
  return json::quote(**env.update_info);
}

Reply open_external_url(const CommandEnv& env, const Args& args) {
  KORVATH_TRY(std::string url, args.text("url"));
  // A failed launch returns its error here; success has no value to report, hence the null reply.
  KORVATH_CHECK(launch_external_url(*env.app.urls, url));
  return std::string(kNullReply);
}

boost::asio::awaitable<Reply> get_changelog(CommandEnv env, Args) {
  Result<std::string> text = read_changelog(env.app.paths->resource_dir(), env.app.paths->dev_dir());
  if (!text) co_return std::move(text).take_error();
  co_return json::quote(*text);
}

}  // namespace

void add_app_info_commands(CommandRegistry& registry) {
  registry.add_main("get_app_version", get_app_version);
  registry.add_main("get_update_info", get_update_info);
  registry.add_main("open_external_url", open_external_url);
  registry.add_task("get_changelog", get_changelog);
}

}  // namespace korvath
