/*
 * Puts matched text into a trigger action's command, message or speech text. Without a match, or
 * without a '$' in the text, the text is copied as it stands.
 */
#include "trigger/capture_refs.h"

namespace korvath {

namespace {

std::string expanded_text(const std::string& text, const Match* captures) {
  if (!captures || text.find('$') == std::string::npos) return text;
  return expand_capture_refs(text, *captures);
}

}  // namespace

TriggerAction substitute_action_captures(const TriggerAction& action, const Match* captures) {
  if (const auto* send = std::get_if<SendCommand>(&action)) {
    if (!captures || send->command.find('$') == std::string::npos) return action;
    SendCommand out;
    // The ranges stored in `captured` index the expanded command, and pipeline_text() later
    // escapes by them.
    out.command = expand_capture_refs(send->command, *captures, &out.captured);
    return out;
  }
  if (const auto* local = std::get_if<LocalMessage>(&action)) {
    return LocalMessage{expanded_text(local->message, captures)};
  }
  if (const auto* speak = std::get_if<SpeakText>(&action)) {
    return SpeakText{expanded_text(speak->text, captures)};
  }
  return action;
}

}  // namespace korvath
