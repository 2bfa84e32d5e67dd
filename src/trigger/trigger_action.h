// TriggerAction: the one action type of every automation rule (triggers, timers,
// vitals rules), with its JSON reader and writer. Plain values; the codec
// functions are stateless and safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/node.h"
#include "json/writer.h"
#include "regex/capture_refs.h"

namespace korvath {

struct SendCommand {
  std::string command;
  // The parts of `command` that were captured from a game line (trigger
  // substitution): data that must not split into more commands or pick an
  // alias of its own. Sorted, disjoint, never written to JSON; empty for an
  // action read from a record.
  std::vector<TextRange> captured = {};
  friend bool operator==(const SendCommand&, const SendCommand&) = default;
};

struct Highlight {
  std::optional<std::string> fg;
  std::optional<std::string> bg;
  bool bold = false;
  bool italic = false;
  bool highlight_entire_line = false;
  friend bool operator==(const Highlight&, const Highlight&) = default;
};

struct PlaySound {
  std::string path;
  friend bool operator==(const PlaySound&, const PlaySound&) = default;
};

struct StartTimer {
  std::string timer_name;
  friend bool operator==(const StartTimer&, const StartTimer&) = default;
};

struct StopTimer {
  std::string timer_name;
  friend bool operator==(const StopTimer&, const StopTimer&) = default;
};

struct LocalMessage {
  std::string message;
  friend bool operator==(const LocalMessage&, const LocalMessage&) = default;
};

struct SpeakText {
  std::string text;
  friend bool operator==(const SpeakText&, const SpeakText&) = default;
};

struct RunScript {
  std::string function_name;
  friend bool operator==(const RunScript&, const RunScript&) = default;
};

// Alternatives in their declared order; the JSON tag is the alternative's name.
using TriggerAction = std::variant<SendCommand, Highlight, PlaySound, StartTimer, StopTimer,
                                   LocalMessage, SpeakText, RunScript>;

// Reads one action from its internally tagged object form.
Result<TriggerAction> read_trigger_action(const json::Node& n);
// Reads a JSON array of actions; one bad element fails the whole list.
Result<std::vector<TriggerAction>> read_trigger_actions(const json::Node& n);

// Writes "type" first, then the variant's keys in their fixed order.
void write_trigger_action(json::Writer& w, const TriggerAction& action);
void write_trigger_actions(json::Writer& w, const std::vector<TriggerAction>& actions);

// The command text for the command pipeline's ";" splitting: a captured ";"
// becomes "\;", and a captured "\" right before a separating ";" of the
// action's own text is kept from escaping it.
std::string pipeline_text(const SendCommand& action);

}  // namespace korvath
