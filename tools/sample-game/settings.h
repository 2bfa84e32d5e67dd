// The display settings a player, or a client's set-up, gives the game: "cols N", "term
// TYPE" and "options GROUP NAME=VALUE" for the options the game knows (markup menus, the
// prompt, colours, combat messages, the text map). The game answers each in its own
// words; the sample game's output does not depend on them, so nothing is kept. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvath::sample_game {

// The game's answer to a setting command (verb in lower case, arg trimmed); nullopt for
// a verb that is not a setting.
std::optional<std::string> setting_answer(std::string_view verb, std::string_view arg);

}  // namespace korvath::sample_game
