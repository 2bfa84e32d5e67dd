// Installing a profile's rule lists into the live engines of AppState: the one
// step shared by load_profile and by save_profile of the loaded profile. Called
// with the AppState lock held.
#pragma once

#include "app/app_state.h"
#include "app/profile.h"

namespace korvath {

// Gives each engine its own copy of one rule list, in the order triggers,
// aliases, timers, vitals rules.
void install_profile_rules(AppState& state, const Profile& profile);

}  // namespace korvath
