#include "trigger/trigger_action.h"

#include <array>
#include <string_view>
#include <type_traits>

#include "json/fields.h"

namespace korvath {

namespace {

constexpr std::array<std::string_view, 8> kTags = {
    "SendCommand", "Highlight", "PlaySound", "StartTimer",
    "StopTimer",   "LocalMessage", "SpeakText", "RunScript",
};

template <class T, size_t I = 0>
constexpr size_t variant_index_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, TriggerAction>, T>) {
    return I;
  } else {
    return variant_index_of<T, I + 1>();
  }
}

template <class T>
constexpr std::string_view tag_of() {
  return kTags[variant_index_of<T>()];
}

// A variant whose body is one required text key.
template <class T>
Result<TriggerAction> read_text_variant(const json::Node& n, std::string_view key,
                                        std::string T::*member) {
  T action;
  const json::Field fields[] = {json::field(key, &(action.*member), json::read_string)};
  KORVATH_CHECK(json::read_record(n, tag_of<T>(), "", fields));
  return TriggerAction{std::move(action)};
}

Result<TriggerAction> read_highlight(const json::Node& n) {
  Highlight h;
  const json::Field fields[] = {
      json::optional_field("fg", &h.fg, json::read_string),
      json::optional_field("bg", &h.bg, json::read_string),
      json::field("bold", &h.bold, json::read_bool),
      json::field("italic", &h.italic, json::read_bool),
      json::field("highlight_entire_line", &h.highlight_entire_line, json::read_bool),
  };
  KORVATH_CHECK(json::read_record(n, "Highlight", "", fields));
  return TriggerAction{std::move(h)};
}

}  // namespace

Result<TriggerAction> read_trigger_action(const json::Node& n) {
  if (!n.is_object()) return json::invalid_type(n, "internally tagged enum TriggerAction");
  const json::Node* tag = nullptr;
  for (const auto& [key, value] : n.members) {
    if (key != "type") continue;
    if (tag != nullptr) return make_error("duplicate field `type`");
    tag = &value;
  }
  if (tag == nullptr) return make_error("missing field `type`");
  if (!tag->is_string()) return json::invalid_type(*tag, "variant identifier");

  const std::string& name = tag->text;
  if (name == "SendCommand") return read_text_variant(n, "command", &SendCommand::command);
  if (name == "Highlight") return read_highlight(n);
  if (name == "PlaySound") return read_text_variant(n, "path", &PlaySound::path);
  if (name == "StartTimer") return read_text_variant(n, "timer_name", &StartTimer::timer_name);
  if (name == "StopTimer") return read_text_variant(n, "timer_name", &StopTimer::timer_name);
  if (name == "LocalMessage") return read_text_variant(n, "message", &LocalMessage::message);
  if (name == "SpeakText") return read_text_variant(n, "text", &SpeakText::text);
  if (name == "RunScript") {
    return read_text_variant(n, "function_name", &RunScript::function_name);
  }
  return json::unknown_variant(name, kTags);
}

Result<std::vector<TriggerAction>> read_trigger_actions(const json::Node& n) {
  return json::read_list<TriggerAction>(n, read_trigger_action);
}

void write_trigger_action(json::Writer& w, const TriggerAction& action) {
  w.begin_object();
  w.key("type");
  w.string(kTags[action.index()]);
  std::visit(
      [&w](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, SendCommand>) {
          w.key("command");
          w.string(a.command);
        } else if constexpr (std::is_same_v<T, Highlight>) {
          w.key("fg");
          w.optional_string(a.fg);
          w.key("bg");
          w.optional_string(a.bg);
          w.key("bold");
          w.boolean(a.bold);
          w.key("italic");
          w.boolean(a.italic);
          w.key("highlight_entire_line");
          w.boolean(a.highlight_entire_line);
        } else if constexpr (std::is_same_v<T, PlaySound>) {
          w.key("path");
          w.string(a.path);
        } else if constexpr (std::is_same_v<T, StartTimer> || std::is_same_v<T, StopTimer>) {
          w.key("timer_name");
          w.string(a.timer_name);
        } else if constexpr (std::is_same_v<T, LocalMessage>) {
          w.key("message");
          w.string(a.message);
        } else if constexpr (std::is_same_v<T, SpeakText>) {
          w.key("text");
          w.string(a.text);
        } else {
          static_assert(std::is_same_v<T, RunScript>);
          w.key("function_name");
          w.string(a.function_name);
        }
      },
      action);
  w.end_object();
}

void write_trigger_actions(json::Writer& w, const std::vector<TriggerAction>& actions) {
  w.begin_array();
  for (const TriggerAction& action : actions) write_trigger_action(w, action);
  w.end_array();
}

std::string pipeline_text(const SendCommand& action) {
  const std::string& text = action.command;
  std::vector<bool> captured(text.size(), false);
  for (const TextRange& r : action.captured) {
    for (size_t i = r.begin; i < r.end && i < text.size(); ++i) captured[i] = true;
  }
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (captured[i] && c == ';') {
      out += "\\;";
      continue;
    }
    out += c;
    // "\" then ";" reads as a literal ";": a captured backslash must not eat
    // the action's own separator. The blank is trimmed away with the piece.
    if (captured[i] && c == '\\' && i + 1 < text.size() && text[i + 1] == ';' &&
        !captured[i + 1]) {
      out += ' ';
    }
  }
  return out;
}

}  // namespace korvath
