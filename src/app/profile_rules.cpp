#include "app/profile_rules.h"

namespace korvath {

void install_profile_rules(AppState& state, const Profile& profile) {
  state.trigger_engine.set_triggers(profile.triggers);
  state.alias_engine.set_aliases(profile.aliases);
  state.timer_manager.set_timers(profile.timers);
  state.vitals_engine.set_vitals_triggers(profile.vitals_triggers);
}

}  // namespace korvath
