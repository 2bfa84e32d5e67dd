/*
 * Converts trigger actions to and from JSON objects whose "type" key names the variant
 * alternative, and turns a SendCommand into text for the command pipeline. Reading finds the tag,
 * looks up its position in kTags and calls the body reader at that position; writing goes from the
 * variant's index back to the tag. Both use the same member table per alternative, so the two
 * directions agree on the keys.
 */
#include "trigger/trigger_action.h"

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/fields.h"

namespace korvath {

namespace {

// Must stay in the order of TriggerAction's alternatives: a tag's position serves as the variant
// index when reading, writing and naming the tables. A swapped pair would still compile but store
// actions under the wrong names.
constexpr std::array<std::string_view, 8> kTags = {
    "SendCommand", "Highlight", "PlaySound", "StartTimer",
    "StopTimer",   "LocalMessage", "SpeakText", "RunScript",
};

template <class T, size_t I = 0>
constexpr size_t variant_index_of() {
  // Counts up from 0 until the alternative is T. A type outside the variant runs past the last
  // alternative and fails to compile.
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

// The member table of each alternative's body, named by its tag. The "type" key
// is no member: it is read before the body and written first.
template <class T>
json::RecordCodec<T> make_body_table() {
  using json::member;
  constexpr std::string_view tag = tag_of<T>();
  if constexpr (std::is_same_v<T, SendCommand>) {
    return {tag, {member("command", &SendCommand::command)}};
  } else if constexpr (std::is_same_v<T, Highlight>) {
    return {tag,
            {
                json::optional_member("fg", &Highlight::fg),
                json::optional_member("bg", &Highlight::bg),
                member("bold", &Highlight::bold),
                member("italic", &Highlight::italic),
                member("highlight_entire_line", &Highlight::highlight_entire_line),
            }};
  } else if constexpr (std::is_same_v<T, PlaySound>) {
    return {tag, {member("path", &PlaySound::path)}};
  } else if constexpr (std::is_same_v<T, StartTimer> || std::is_same_v<T, StopTimer>) {
    // The two timer actions share a body layout and differ only in their tag.
    return {tag, {member("timer_name", &T::timer_name)}};
  } else if constexpr (std::is_same_v<T, LocalMessage>) {
    return {tag, {member("message", &LocalMessage::message)}};
  } else if constexpr (std::is_same_v<T, SpeakText>) {
    return {tag, {member("text", &SpeakText::text)}};
  } else {
    // Stops the build when an alternative is added without a branch of its own above.
    static_assert(std::is_same_v<T, RunScript>);
    return {tag, {member("function_name", &RunScript::function_name)}};
  }
}

template <class T>
const json::RecordCodec<T>& body_table() {
  static const json::RecordCodec<T> table = make_body_table<T>();
  return table;
}

template <class T>
Result<TriggerAction> read_body(const json::Node& n) {
  KORVATH_TRY(T action, body_table<T>().read(n));
  return TriggerAction{std::move(action)};
}

using BodyReader = Result<TriggerAction> (*)(const json::Node&);

template <size_t... I>
constexpr std::array<BodyReader, sizeof...(I)> body_readers(std::index_sequence<I...>) {
  // Expands to one function pointer per alternative, in index order.
  return {&read_body<std::variant_alternative_t<I, TriggerAction>>...};
}

// Indexed like kTags.
constexpr auto kBodyReaders = body_readers(std::make_index_sequence<std::variant_size_v<TriggerAction>>());

}  // namespace

Result<TriggerAction> read_trigger_action(const json::Node& n) {
  if (!n.is_object()) return json::invalid_type(n, "internally tagged enum TriggerAction");
  const json::Node* tag = nullptr;
  // Goes through all members instead of stopping at the first hit, so the tag may stand anywhere
  // and a second "type" is an error even if both agree.
  for (const auto& [key, value] : n.members) {
    if (key != "type") continue;
    if (tag != nullptr) return make_error("duplicate field `type`");
    tag = &value;
  }
  if (tag == nullptr) return make_error("missing field `type`");
  if (!tag->is_string()) return json::invalid_type(*tag, "variant identifier");

  const std::string& name = tag->text;
  for (size_t i = 0; i < kTags.size(); ++i) {
    if (kTags[i] == name) return kBodyReaders[i](n);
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
  // Adds the body's members to the object already opened, beside "type", with no nested object.
  std::visit([&w](const auto& a) { body_table<std::decay_t<decltype(a)>>().write_members(w, a); }, action);
  w.end_object();
}

void write_trigger_actions(json::Writer& w, const std::vector<TriggerAction>& actions) {
  w.begin_array();
  for (const TriggerAction& action : actions) write_trigger_action(w, action);
  w.end_array();
}

// Marks each byte that came from a capture, then copies the command and protects the separators
// among those bytes, while the action's own ';' still separates. With "a;b" captured, "say
// $1;look" has been expanded to "say a;b;look" and comes out as "say a\;b;look".
std::string pipeline_text(const SendCommand& action) {
  const std::string& text = action.command;
  std::vector<bool> captured(text.size(), false);
  for (const TextRange& r : action.captured) {
    // The second bound keeps a range that reaches past the command from writing outside the marks;
    // an empty range marks nothing.
    for (size_t i = r.begin; i < r.end && i < text.size(); ++i) captured[i] = true;
  }
  std::string out;
  // Room for a few inserted characters; more of them only make the string grow.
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
