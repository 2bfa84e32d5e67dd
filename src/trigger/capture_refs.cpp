#include "trigger/capture_refs.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvath {

namespace {

// A text with one flag per byte: 1 for bytes taken from the game line.
struct MarkedText {
  std::string text;
  std::vector<uint8_t> captured;
};

void replace_all(MarkedText& t, std::string_view ref, std::optional<std::string_view> value) {
  size_t pos = t.text.find(ref);
  if (pos == std::string::npos) return;
  MarkedText out;
  out.text.reserve(t.text.size());
  out.captured.reserve(t.captured.size());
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
      out.captured.insert(out.captured.end(), value->size(), 1);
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

bool has_refs(std::string_view text, const Match* captures) {
  return captures != nullptr && text.find('$') != std::string_view::npos;
}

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

// The reference starting at a "$", if any. Two digits form one reference
// unless the first is 0.
struct Ref {
  size_t length = 0;  // 0: no reference here
  size_t group = 0;   // "$*" stands for group 0
  bool star = false;
};

Ref ref_at(std::string_view text, size_t dollar) {
  if (dollar + 1 >= text.size()) return {};
  const char c = text[dollar + 1];
  if (c == '*') return {2, 0, true};
  if (!is_digit(c)) return {};
  const auto first = static_cast<size_t>(c - '0');
  if (first != 0 && dollar + 2 < text.size() && is_digit(text[dollar + 2])) {
    return {3, first * 10 + static_cast<size_t>(text[dollar + 2] - '0')};
  }
  return {2, first};
}

// The passes in one left-to-right sweep, when they cannot interact: no group
// text put in for "$0" to "$99" holds a "$", no such reference directly
// follows a "$" or another reference (the text put in for it, or the text
// after it, could complete a new reference there), and nothing comes near the
// size bound. False, with t unchanged, when they might.
bool expand_in_one_sweep(MarkedText& t, const Match& captures) {
  const std::string& text = t.text;
  size_t size = text.size();
  size_t previous_end = std::string::npos;
  for (size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos + 1)) {
    const Ref ref = ref_at(text, pos);
    if (ref.length == 0) continue;
    const std::optional<std::string_view> value = captures.text(ref.group);
    if (!ref.star && ((pos > 0 && text[pos - 1] == '$') || pos == previous_end ||
                      (value && value->find('$') != std::string_view::npos))) {
      return false;
    }
    if (value) size += value->size();
    previous_end = pos + ref.length;
  }
  if (size > kMaxExpandedBytes) return false;

  MarkedText out;
  out.text.reserve(size);
  out.captured.reserve(size);
  size_t from = 0;
  for (size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos + 1)) {
    const Ref ref = ref_at(text, pos);
    if (ref.length == 0) continue;
    out.text.append(text, from, pos - from);
    out.captured.insert(out.captured.end(), t.captured.begin() + static_cast<ptrdiff_t>(from),
                        t.captured.begin() + static_cast<ptrdiff_t>(pos));
    if (const std::optional<std::string_view> value = captures.text(ref.group)) {
      out.text.append(*value);
      out.captured.insert(out.captured.end(), value->size(), 1);
    }
    from = pos + ref.length;
    pos = from - 1;
  }
  out.text.append(text, from);
  out.captured.insert(out.captured.end(), t.captured.begin() + static_cast<ptrdiff_t>(from),
                      t.captured.end());
  t = std::move(out);
  return true;
}

void expand(MarkedText& t, const Match* captures) {
  if (!has_refs(t.text, captures)) return;
  if (expand_in_one_sweep(t, *captures)) return;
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
  if (action.captured.empty() && !has_refs(action.command, captures)) return action;
  MarkedText t{action.command, std::vector<uint8_t>(action.command.size(), 0)};
  for (const TextRange& r : action.captured) {
    for (size_t i = r.begin; i < r.end && i < t.captured.size(); ++i) t.captured[i] = 1;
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
  if (!has_refs(text, captures)) return std::string(text);
  MarkedText t{std::string(text), std::vector<uint8_t>(text.size(), 0)};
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
