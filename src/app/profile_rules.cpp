#include "app/profile_rules.h"

namespace korvath {

void install_profile_rules(AppState& state, const Profile& profile) {
  state.alias_engine.set_aliases(profile.aliases);
}

}  // namespace korvath
