/*
 * Registers a command that expands sample input with the alias definition passed in the call,
 * leaving the live rules out of it, and replies with a JSON array of commands.
 */
#include "app/alias_commands.h"

#include "alias/alias_engine.h"
#include "json/writer.h"

namespace korvath {

void add_alias_commands(CommandRegistry& registry) {
  registry.add_main("preview_alias", [](const CommandEnv&, const Args& args) -> Reply {
    KORVATH_TRY(Alias alias, args.record<Alias>("aliasDef", read_alias));
    KORVATH_TRY(std::string input, args.text("input"));
    json::Writer w(false);
    w.begin_array();
    for (const std::string& command : preview_alias(alias, input)) w.string(command);
    w.end_array();
    return w.take();
  });
}

}  // namespace korvath
