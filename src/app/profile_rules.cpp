/*
 * Hands a profile's four rule lists to the live engines, filtering the triggers on the way and
 * reporting each one dropped by name and id.
 */
#include "app/profile_rules.h"

#include "json/writer.h"

namespace korvath {

void install_profile_rules(AppState& state, const Profile& profile, std::ostream& warnings) {
  std::vector<Trigger> triggers;
  triggers.reserve(profile.triggers.size());
  for (const Trigger& trigger : profile.triggers) {
    if (sends_on_empty_line(trigger)) {
      warnings << "[profile] Skipped trigger " << json::quote(trigger.name) << " (" << trigger.id.to_string()
               << "): its pattern matches an empty line and the trigger sends a command" << std::endl;
      continue;
    }
    triggers.push_back(trigger);
  }
  // The filtered list is local and can be moved; the others are copied because the profile stays
  // with the caller.
  state.trigger_engine.set_triggers(std::move(triggers));
  state.alias_engine.set_aliases(profile.aliases);
  state.timer_manager.set_timers(profile.timers);
  state.vitals_engine.set_vitals_triggers(profile.vitals_triggers);
}

}  // namespace korvath
