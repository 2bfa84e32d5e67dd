#include "trigger/capture_refs.h"

#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

namespace korvath {

namespace {

// A text with one flag per byte: true for bytes taken from the game line.
struct MarkedText {
  std::string text;
  std::vector<bool> captured;
};

void replace_all(MarkedText& t, std::string_view ref, std::optional<std::string_view> value) {
  size_t pos = t.text.find(ref);
  if (pos == std::string::npos) return;
  MarkedText out;
  size_t from = 0;
  while (pos != std::string::npos) {
    out.text.append(t.text, from, pos - from);
    out.captured.insert(out.captured.end(), t.captured.begin() + static_cast<ptrdiff_t>(from),
                        t.captured.begin() + static_cast<ptrdiff_t>(pos));
    // Counts the text still to come, so the result never crosses the bound
    // (unless the action's own text already does).
    const size_t rest = t.text.size() - pos - ref.size();
    if (value && out.text.size() + value->size() + rest <= kMaxExpandedBytes) {
      out.text.append(*value);
      out.captured.insert(out.captured.end(), value->size(), true);
    }
    from = pos + ref.size();
    pos = t.text.find(ref, from);
  }
  out.text.append(t.text, from);
  out.captured.insert(out.captured.end(), t.captured.begin() + static_cast<ptrdiff_t>(from),
                      t.captured.end());
  t = std::move(out);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The references "$0" to "$99" a text contains; "$12" contains both "$1" and
// "$12".
std::bitset<100> digit_refs(std::string_view text) {
  std::bitset<100> refs;
  for (size_t pos = text.find('$'); pos != std::string_view::npos; pos = text.find('$', pos + 1)) {
    if (pos + 1 >= text.size() || !is_digit(text[pos + 1])) continue;
    const int first = text[pos + 1] - '0';
    refs.set(static_cast<size_t>(first));
    if (first != 0 && pos + 2 < text.size() && is_digit(text[pos + 2])) {
      refs.set(static_cast<size_t>(first * 10 + (text[pos + 2] - '0')));
    }
  }
  return refs;
}

void expand(MarkedText& t, const Match* captures) {
  if (captures == nullptr || t.text.find('$') == std::string::npos) return;
  // Passes whose reference the text does not hold change nothing, so only the
  // others run; a pass that replaced something may bring in new references.
  std::bitset<100> refs = digit_refs(t.text);
  for (int n = 99; n >= 0; --n) {
    if (!refs.test(static_cast<size_t>(n))) continue;
    const char ref[] = {'$', static_cast<char>(n < 10 ? '0' + n : '0' + n / 10),
                        static_cast<char>('0' + n % 10)};
    replace_all(t, std::string_view(ref, n < 10 ? 2 : 3), captures->text(static_cast<size_t>(n)));
    refs = digit_refs(t.text);
  }
  replace_all(t, "$*", captures->text(0));
}

SendCommand expand_command(const SendCommand& action, const Match* captures) {
  MarkedText t{action.command, std::vector<bool>(action.command.size(), false)};
  for (const TextRange& r : action.captured) {
    for (size_t i = r.begin; i < r.end && i < t.captured.size(); ++i) t.captured[i] = true;
  }
  expand(t, captures);
  SendCommand out{std::move(t.text), {}};
  for (size_t i = 0; i < t.captured.size();) {
    if (!t.captured[i]) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < t.captured.size() && t.captured[i]) ++i;
    out.captured.push_back({begin, i});
  }
  return out;
}

}  // namespace

std::string expand_capture_refs(std::string_view text, const Match* captures) {
  MarkedText t{std::string(text), std::vector<bool>(text.size(), false)};
  expand(t, captures);
  return std::move(t.text);
}

TriggerAction substitute_action_captures(const TriggerAction& action, const Match* captures) {
  if (const auto* send = std::get_if<SendCommand>(&action)) return expand_command(*send, captures);
  if (const auto* local = std::get_if<LocalMessage>(&action)) {
    return LocalMessage{expand_capture_refs(local->message, captures)};
  }
  if (const auto* speak = std::get_if<SpeakText>(&action)) {
    return SpeakText{expand_capture_refs(speak->text, captures)};
  }
  return action;
}

}  // namespace korvath
