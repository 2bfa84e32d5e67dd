// Capture substitution in trigger actions: the capture references of a
// SendCommand's command, a LocalMessage's message and a SpeakText's text are
// replaced by the texts of a regular-expression match (regex/capture_refs.h).
// Inserted text is marked as captured in a SendCommand, so the executor can keep
// it from acting as commands. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "regex/capture_refs.h"
#include "regex/regex.h"
#include "trigger/trigger_action.h"

namespace korvath {

// A copy of an action of a trigger's record with its reference-bearing text
// expanded; other variants, and every action of a plain trigger (no captures),
// are copied unchanged.
TriggerAction substitute_action_captures(const TriggerAction& action, const Match* captures);

}  // namespace korvath
