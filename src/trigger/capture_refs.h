// Capture references in trigger actions: "$0" to "$99" and "$*" in a
// SendCommand's command, a LocalMessage's message and a SpeakText's text are
// replaced by the texts of a regular-expression match. Inserted text is marked
// as captured in a SendCommand, so the executor can keep it from acting as
// commands. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "regex/regex.h"
#include "trigger/trigger_action.h"

namespace korvath {

// Expansion never grows a text beyond this size: a reference whose
// replacement would cross it is replaced by nothing. Captured text may itself
// hold references, so without a bound a crafted line could grow without limit.
inline constexpr size_t kMaxExpandedBytes = size_t{1} << 20;

// Without captures (a plain trigger) the text comes back unchanged. Otherwise,
// for N from 99 down to 0, every "$N" becomes group N's text (nothing for a
// group that took no part or does not exist), then every "$*" becomes the whole
// match; each pass works on the previous pass's output.
std::string expand_capture_refs(std::string_view text, const Match* captures);

// A copy of the action with its reference-bearing text expanded; other variants
// are copied unchanged.
TriggerAction substitute_action_captures(const TriggerAction& action, const Match* captures);

}  // namespace korvath
