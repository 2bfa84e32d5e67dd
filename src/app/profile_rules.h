// Installing a profile's rule lists into the live engines of AppState: the one
// step shared by load_profile and by save_profile of the loaded profile. Called
// with the AppState lock held.
#pragma once

#include <ostream>

#include "app/app_state.h"
#include "app/profile.h"

namespace korvath {

// Gives each engine its own copy of one rule list, in the order triggers,
// aliases, timers, vitals rules. A trigger that could answer itself without end
// (sends_on_empty_line) is left out, with a line on `warnings`; the profile
// keeps it, so the player can mend it in the editor.
void install_profile_rules(AppState& state, const Profile& profile, std::ostream& warnings);

}  // namespace korvath
