// The wiki commands (wiki_search, wiki_fetch_page, wiki_save_page) and
// http_post_form, which run as tasks and do their network work off the runtime's
// workers, and get_system_fonts, which runs on the main thread. None of them
// touches AppState.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_aux_commands(CommandRegistry& registry);

}  // namespace korvath
