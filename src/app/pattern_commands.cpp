/*
 * Registers two stateless tasks that test a list of patterns and write one JSON array entry per
 * pattern, in input order, so the page can match answers by index.
 */
#include "app/pattern_commands.h"

#include "json/writer.h"
#include "regex/regex.h"
#include "trigger/trigger.h"

namespace korvath {

void add_pattern_commands(CommandRegistry& registry) {
  registry.add_task("check_patterns", [](CommandEnv, Args args) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(std::vector<std::string> patterns, args.text_list("patterns"));
    json::Writer w(false);
    w.begin_array();
    for (const std::string& pattern : patterns) {
      // A bad pattern is an answer, not a failure of the call: "a" then "(" gives null, then the
      // reason.
      if (std::optional<std::string> error = Regex::compile_error(pattern)) {
        w.string(*error);
      } else {
        w.null();
      }
    }
    w.end_array();
    co_return w.take();
  });
  registry.add_task("match_empty_line", [](CommandEnv, Args args) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(std::vector<std::string> patterns, args.text_list("patterns"));
    json::Writer w(false);
    w.begin_array();
    // For example, "^$" gives true and "a+" gives false.
    for (const std::string& pattern : patterns) w.boolean(pattern_matches_empty_line(pattern, true));
    w.end_array();
    co_return w.take();
  });
}

}  // namespace korvath
