/*
 * Builds lookup tables from a trigger list once, then matches lines in two stages: gathering
 * candidates by trigger position, then confirming them in list order. The constructor and match
 * rely on one numbering of scanner strings: ids below the prefilter's string count feed the
 * prefilter, and plain patterns either share such an id or follow after it. A candidate must pass
 * its regex search, if it has one, and its colour condition before its actions are copied with the
 * captures filled in. Matching writes only to per-thread scratch, which leaves the rules
 * untouched.
 */
#include "trigger/trigger_engine.h"

#include <algorithm>
#include <unordered_map>

#include "regex/literal_facts.h"
#include "trigger/capture_refs.h"

namespace korvath {

namespace {

// Folds only ASCII letters, so "#FF00aa" equals "#ff00AA"; texts of different length, such as
// "#fff" and "#ffffff", never match.
bool same_colour(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// With no wanted colour anything passes, even a segment without a colour; a wanted colour rejects
// a segment that has none.
bool colour_matches(const std::optional<std::string>& wanted,
                    const std::optional<std::string>& actual) {
  return !wanted || (actual && same_colour(*wanted, *actual));
}

// Every segment under [begin, end) carries the wanted colours, and at least
// one segment lies under it.
bool colours_hold(const ColorMatch& condition, std::span<const telnet::StyledSegment> segments,
                  size_t begin, size_t end) {
  bool overlapped = false;
  size_t offset = 0;
  for (const telnet::StyledSegment& segment : segments) {
    const size_t seg_begin = offset;
    const size_t seg_end = offset + segment.text.size();
    offset = seg_end;
    // Both ranges are half-open, so touching is not overlapping: with segments of 5 and 4 bytes
    // and the range [5, 7), the first ends at 5 and is skipped, and the second, [5, 9), is
    // checked.
    if (seg_begin >= end || seg_end <= begin) continue;
    overlapped = true;
    if (!colour_matches(condition.fg, segment.fg) || !colour_matches(condition.bg, segment.bg)) {
      return false;
    }
  }
  return overlapped;
}

// The highest capture group the actions' texts refer to.
size_t last_action_ref(const std::vector<TriggerAction>& actions) {
  // The result bounds the groups that match asks the regex search for. An action kind whose text
  // takes captures has to be counted here too, or its groups may not be requested.
  size_t last = 0;
  for (const TriggerAction& a : actions) {
    if (const auto* send = std::get_if<SendCommand>(&a)) last = std::max(last, last_capture_ref(send->command));
    if (const auto* local = std::get_if<LocalMessage>(&a)) last = std::max(last, last_capture_ref(local->message));
    if (const auto* speak = std::get_if<SpeakText>(&a)) last = std::max(last, last_capture_ref(speak->text));
  }
  return last;
}

// `captures` is null for a plain trigger. For a regex it points at the shared scratch Match, so
// the substitution has to finish before the next candidate's search overwrites it.
TriggerMatch make_match(const Trigger& t, std::string matched_text, const Match* captures) {
  TriggerMatch m;
  m.trigger_id = t.id;
  m.trigger_name = t.name;
  m.matched_text = std::move(matched_text);
  m.actions.reserve(t.actions.size());
  for (const TriggerAction& a : t.actions) m.actions.push_back(substitute_action_captures(a, captures));
  m.response_delay_enabled = t.response_delay_enabled;
  m.response_delay_min_ms = t.response_delay_min_ms;
  m.response_delay_max_ms = t.response_delay_max_ms;
  return m;
}

}  // namespace

void write_trigger_match(json::Writer& w, const TriggerMatch& m) {
  w.begin_object();
  w.key("trigger_id");
  w.string(m.trigger_id.to_string());
  w.key("trigger_name");
  w.string(m.trigger_name);
  w.key("matched_text");
  w.string(m.matched_text);
  w.key("actions");
  write_trigger_actions(w, m.actions);
  w.key("response_delay_enabled");
  w.boolean(m.response_delay_enabled);
  w.key("response_delay_min_ms");
  w.unsigned_integer(m.response_delay_min_ms);
  w.key("response_delay_max_ms");
  w.unsigned_integer(m.response_delay_max_ms);
  w.end_object();
}

uint64_t draw_response_delay_ms(const TriggerMatch& match, std::mt19937_64& rng) {
  if (!match.response_delay_enabled) return 0;
  // The distribution requires lo <= hi, hence the ordering: bounds of 500 and 200 draw from 200 to
  // 500. minmax returns references, here to the match's own fields, which outlive their use.
  const auto [lo, hi] = std::minmax(match.response_delay_min_ms, match.response_delay_max_ms);
  return std::uniform_int_distribution<uint64_t>(lo, hi)(rng);
}

void TriggerEngine::set_triggers(std::vector<Trigger> triggers) {
  rules_ = std::make_shared<const TriggerRules>(std::move(triggers));
}

// The tables built here store positions in triggers_, so that vector must keep its order and size
// afterwards.
TriggerRules::TriggerRules(std::vector<Trigger> triggers) : triggers_(std::move(triggers)) {
  compiled_.resize(triggers_.size());
  last_group_.resize(triggers_.size(), 0);
  std::vector<std::string> regex_patterns;
  std::vector<size_t> plain;
  for (size_t i = 0; i < triggers_.size(); ++i) {
    const Trigger& t = triggers_[i];
    if (t.is_regex) {
      compiled_[i] = Regex::compile(t.pattern);
      last_group_[i] = last_action_ref(t.actions);
      // regex_patterns and regex_triggers_ grow together, which lets match turn a prefilter index
      // into a trigger position. If trigger 0 is plain, 1 fails to compile and 2 compiles,
      // prefilter index 0 means trigger 2.
      if (t.enabled && compiled_[i]) {
        regex_patterns.push_back(t.pattern);
        regex_triggers_.push_back(i);
      }
    } else if (t.enabled && t.pattern.empty()) {
      // An empty pattern occurs in every line, so it stays out of the scanner and match adds it as
      // a candidate unconditionally.
      empty_plain_.push_back(i);
    } else if (t.enabled) {
      plain.push_back(i);
    }
  }
  prefilter_ = PatternPrefilter(regex_patterns);

  // The prefilter's strings must come first and keep their ids, because match tells them from
  // plain patterns by comparing the id with their count.
  std::vector<std::string> strings = prefilter_.strings();
  std::unordered_map<std::string, size_t> string_ids;
  for (size_t id = 0; id < strings.size(); ++id) string_ids.emplace(strings[id], id);
  plain_triggers_.resize(strings.size());
  for (size_t i : plain) {
    std::string lower = triggers_[i].pattern;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Patterns that differ only in ASCII case share one scanner string. With three strings
    // present, a new "Orc" gets id 3 and a later "ORC" joins it; match then compares each with its
    // own spelling.
    auto [it, added] = string_ids.try_emplace(lower, strings.size());
    if (added) {
      strings.push_back(lower);
      plain_triggers_.emplace_back();
    }
    plain_triggers_[it->second].push_back(i);
  }
  scanner_ = LiteralMatcher(strings, true);
}

namespace {

// Per-thread working state of matching, reused from line to line: an entry of
// `literal_seen` counts only when its stamp equals the current line's.
struct MatchScratch {
  struct Candidate {
    size_t position;
    size_t start;  // plain triggers only
  };
  // Raised before each line's scan, so the first line is 1 and a fresh stamp of 0 never counts as
  // seen. It advances whichever rule set is matched, so stamps left by another set on this thread
  // are stale too.
  uint64_t line = 0;
  std::vector<uint64_t> plain_seen;  // per trigger position
  std::string folded;
  std::vector<Candidate> candidates;
  std::vector<size_t> regex_candidates;
  Match match;
};

// A nested match on the same thread would overwrite this state, so nothing called during matching
// may start another one.
MatchScratch& match_scratch() {
  thread_local MatchScratch s;
  return s;
}

// True when the line holds a non-ASCII character that folding turns into an
// ASCII letter (KELVIN SIGN, LATIN SMALL LETTER LONG S).
bool holds_case_partner(std::string_view line) {
  return line.find("\xe2\x84\xaa") != std::string_view::npos || line.find("\xc5\xbf") != std::string_view::npos;
}

}  // namespace

std::vector<TriggerMatch> TriggerRules::match(std::string_view line,
                                              std::span<const telnet::StyledSegment> segments) const {
  // Candidate positions: plain triggers found by the scan (with their match
  // start), empty plain patterns, and regex triggers the prefilter names.
  MatchScratch& s = match_scratch();
  ++s.line;
  s.candidates.clear();
  for (size_t i : empty_plain_) s.candidates.push_back({i, 0});
  if (s.plain_seen.size() < triggers_.size()) s.plain_seen.resize(triggers_.size(), 0);
  const size_t prefilter_strings = prefilter_.strings().size();
  // Occurrences come in order of their end, so a plain trigger's first
  // confirmed one is its leftmost.
  auto plain_found = [&](size_t string, size_t end) {
    for (size_t i : plain_triggers_[string]) {
      const std::string& pattern = triggers_[i].pattern;
      // The scan ignores case, so the bytes are compared again. For "Orc" in "orc Orc" the hit
      // ending at 3 fails and leaves no stamp, and the one ending at 7 is recorded with start 4.
      if (s.plain_seen[i] == s.line || line.compare(end - pattern.size(), pattern.size(), pattern) != 0) continue;
      s.plain_seen[i] = s.line;
      s.candidates.push_back({i, end - pattern.size()});
    }
  };
  if (holds_case_partner(line)) {
    // Folding shortens the line, so plain triggers are found in a scan of their own.
    fold_for_literals(line, s.folded);
    // Offsets in the folded text do not fit the original line, so this scan reports only string
    // ids to the prefilter; plain triggers need true offsets for the byte comparison and the
    // colour check.
    prefilter_.matching(line, [&](auto found) {
      scanner_.for_each_occurrence(s.folded, [&](size_t string, size_t) {
        if (string < prefilter_strings) found(string);
      });
    }, s.regex_candidates);
    scanner_.for_each_occurrence(line, plain_found);
  } else {
    // Without them, the folded line is the line with its ASCII letters lower-cased.
    prefilter_.matching(line, [&](auto found) {
      scanner_.for_each_occurrence(line, [&](size_t string, size_t end) {
        if (string < prefilter_strings) found(string);
        plain_found(string, end);
      });
    }, s.regex_candidates);
  }
  for (size_t index : s.regex_candidates) s.candidates.push_back({regex_triggers_[index], 0});
  if (s.candidates.empty()) return {};
  // Candidates arrive grouped by how they were found; sorting by position restores trigger-list
  // order for both the output and the spending of the search budget.
  std::sort(s.candidates.begin(), s.candidates.end(),
            [](const MatchScratch::Candidate& a, const MatchScratch::Candidate& b) { return a.position < b.position; });

  std::vector<TriggerMatch> out;
  SearchBudget budget(kLineSearchBudget);
  Match& match = s.match;
  for (const MatchScratch::Candidate& c : s.candidates) {
    const Trigger& t = triggers_[c.position];
    size_t begin = c.start;
    size_t end = c.start + t.pattern.size();
    if (t.is_regex) {
      // Only positions whose pattern compiled enter regex_triggers_, so the optional holds a value
      // here. One budget serves the whole line, so earlier triggers draw on it first.
      if (!compiled_[c.position]->search(line, &match, budget, last_group_[c.position])) continue;
      const Span whole = *match.span(0);
      begin = whole.begin;
      end = whole.end;
    }
    // A colour condition with neither colour set counts as none. Otherwise only the range already
    // found is judged, with no second try further along the line.
    if (t.color_match && (t.color_match->fg || t.color_match->bg) &&
        !colours_hold(*t.color_match, segments, begin, end)) {
      continue;
    }
    if (t.is_regex) {
      out.push_back(make_match(t, std::string(line.substr(begin, end - begin)), &match));
    } else {
      out.push_back(make_match(t, t.pattern, nullptr));
    }
  }
  return out;
}

}  // namespace korvath
