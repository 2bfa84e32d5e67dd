/*
 * Adapts blocking wiki, form post and font services to the command interface. Each network handler
 * decodes its arguments, packs them into a work object that owns its inputs, awaits run_blocking,
 * and turns the result into JSON or passes the error on. A bad argument ends the call before any
 * work is queued. The font handler is a plain function that answers directly.
 */
#include "app/aux_commands.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/blocking_work.h"
#include "services/form_post.h"
#include "services/system_fonts.h"
#include "services/wiki_client.h"
#include "services/wiki_page_saver.h"

namespace korvath {

namespace {

using boost::asio::awaitable;

// Work objects are made before they are awaited: a lambda turned into a
// std::function inside a co_await operand is not kept safely by GCC 12.
template <class T>
using Work = std::function<Result<T>()>;

awaitable<Reply> wiki_search_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string query, args.text("query"));
  // The base address is worked out here, while the lambda is built, so the work itself holds only
  // strings and never reaches into env.
  Work<std::vector<WikiSearchResult>> work = [base = wiki_base_url(env.app), query = std::move(query)] {
    return search_wiki(base, query);
  };
  Result<std::vector<WikiSearchResult>> results = co_await run_blocking(std::move(work));
  if (!results) co_return std::move(results).take_error();
  co_return wiki_search_results_json(*results);
}

awaitable<Reply> wiki_fetch_page_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string url, args.text("url"));
  Work<WikiPage> work = [base = wiki_base_url(env.app), url = std::move(url)] {
    return fetch_wiki_page(base, url);
  };
  Result<WikiPage> page = co_await run_blocking(std::move(work));
  if (!page) co_return std::move(page).take_error();
  co_return wiki_page_json(*page);
}

awaitable<Reply> wiki_save_page_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string url, args.text("url"));
  // Same shape as the fetch command, but the work calls save_wiki_page; the reply is again the
  // page's JSON.
  Work<WikiPage> work = [base = wiki_base_url(env.app), url = std::move(url)] {
    return save_wiki_page(base, url);
  };
  Result<WikiPage> page = co_await run_blocking(std::move(work));
  if (!page) co_return std::move(page).take_error();
  co_return wiki_page_json(*page);
}

awaitable<Reply> http_post_form_command(CommandEnv, Args args) {
  KORVATH_CO_TRY(std::string url, args.text("url"));
  KORVATH_CO_TRY(FormFields fields, args.text_map("fields"));
  // Both inputs are moved into the lambda, so url and fields must not be used after this
  // statement.
  Work<FormPostReply> work = [url = std::move(url), fields = std::move(fields)] {
    return post_form(url, fields);
  };
  Result<FormPostReply> reply = co_await run_blocking(std::move(work));
  if (!reply) co_return std::move(reply).take_error();
  co_return form_post_reply_json(*reply);
}

Reply get_system_fonts_command(const CommandEnv&, const Args&) {
  return font_lists_json(system_font_lists());
}

}  // namespace

// Each name must be in command_table() with the matching RunsOn, or add_task and add_main throw
// std::logic_error. Renaming a command or moving it between task and main thread means changing
// both places.
void add_aux_commands(CommandRegistry& registry) {
  registry.add_task("wiki_search", wiki_search_command);
  registry.add_task("wiki_fetch_page", wiki_fetch_page_command);
  registry.add_task("wiki_save_page", wiki_save_page_command);
  registry.add_task("http_post_form", http_post_form_command);
  registry.add_main("get_system_fonts", get_system_fonts_command);
}

}  // namespace korvath
