/*
 * Finds "$" references with one parser, ref_at, shared by the expansion and the search for the
 * highest group, so both agree on what a reference is. Expansion copies the plain text between
 * references and the group texts into a new string, in one pass from left to right.
 */
#include "regex/capture_refs.h"

#include <algorithm>
#include <optional>

namespace korvath {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The reference starting at a "$", if any.
struct Ref {
  size_t length = 0;  // 0: no reference here
  size_t group = 0;   // "$*" stands for group 0
};

Ref ref_at(std::string_view text, size_t dollar) {
  if (dollar + 1 >= text.size()) return {};
  const char c = text[dollar + 1];
  if (c == '*') return {2, 0};
  if (!is_digit(c)) return {};
  const auto first = static_cast<size_t>(c - '0');
  // A leading zero ends the number: "$12" has length 3 and group 12, while "$05" has length 2 and
  // group 0, and its "5" stays plain text.
  if (first != 0 && dollar + 2 < text.size() && is_digit(text[dollar + 2])) {
    return {3, first * 10 + static_cast<size_t>(text[dollar + 2] - '0')};
  }
  return {2, first};
}

}  // namespace

std::string expand_capture_refs(std::string_view text, const Match& captures, std::vector<TextRange>* inserted) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t pos = text.find('$'); pos != std::string_view::npos; pos = text.find('$', pos + 1)) {
    const Ref ref = ref_at(text, pos);
    if (ref.length == 0) continue;
    out.append(text, from, pos - from);
    // Moved even when no value is put in below, so the reference itself still disappears.
    from = pos + ref.length;
    const std::optional<std::string_view> value = captures.text(ref.group);
    // Counts the rule's text still to come, so the result never crosses the
    // bound (unless that text alone does).
    if (value && !value->empty() && out.size() + value->size() + (text.size() - from) <= kMaxExpandedBytes) {
      const size_t begin = out.size();
      out.append(*value);
      if (inserted && !inserted->empty() && inserted->back().end == begin) {
        inserted->back().end = out.size();
      } else if (inserted) {
        inserted->push_back({begin, out.size()});
      }
    }
    // The last character of the reference; the loop's pos + 1 then resumes right behind it.
    pos = from - 1;
  }
  out.append(text, from);
  return out;
}

size_t last_capture_ref(std::string_view text) {
  size_t last = 0;
  for (size_t pos = text.find('$'); pos != std::string_view::npos; pos = text.find('$', pos + 1)) {
    const Ref ref = ref_at(text, pos);
    if (ref.length == 0) continue;
    last = std::max(last, ref.group);
    pos += ref.length - 1;
  }
  return last;
}

}  // namespace korvath
