/*
 * Works out strings that the folded form of a matching text must contain. Facts can be exact,
 * listing the whole matches, and can also carry clauses; the combining methods return new facts
 * and leave their operands alone. LiteralSequence multiplies neighbouring exact parts into longer
 * strings and turns a run into a clause when it has to stop. Only clauses() drops short clauses
 * and ranks the rest, so weak facts can still grow stronger by joining before that.
 */
#include "regex/literal_facts.h"

#include <algorithm>
#include <optional>

namespace korvath {

namespace {

// Bounds that keep the facts small: exact sets beyond them turn into clauses.
constexpr size_t kMaxExactStrings = 16;
constexpr size_t kMaxExactBytes = 64;
constexpr size_t kMaxClauseStrings = 64;
constexpr size_t kMaxClauses = 4;
// Single bytes occur in too many lines to tell patterns apart, and so do
// clauses whose shortest strings add up to fewer bytes than kMinUsefulBytes.
constexpr size_t kMinClauseBytes = 2;
constexpr size_t kMinUsefulBytes = 3;

std::vector<std::string> sorted_distinct(std::vector<std::string> strings) {
  std::sort(strings.begin(), strings.end());
  strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
  return strings;
}

size_t longest(const std::vector<std::string>& strings) {
  size_t n = 0;
  for (const std::string& s : strings) n = std::max(n, s.size());
  return n;
}

size_t shortest(const std::vector<std::string>& strings) {
  // An empty list gives SIZE_MAX, which would rank it as the strongest clause; usable() tests for
  // emptiness first and keeps such lists out.
  size_t n = SIZE_MAX;
  for (const std::string& s : strings) n = std::min(n, s.size());
  return n;
}

// A clause is useful only when every one of its strings is non-empty.
bool usable(const std::vector<std::string>& clause) {
  return !clause.empty() && clause.size() <= kMaxClauseStrings && shortest(clause) > 0;
}

// Longer shortest strings are rarer in text; fewer strings are checked faster.
bool stronger(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t sa = shortest(a);
  const size_t sb = shortest(b);
  if (sa != sb) return sa > sb;
  return a.size() < b.size();
}

LiteralClauses strongest(LiteralClauses all) {
  // Sorting brings duplicates together for unique, and also settles ties in the stable sort below,
  // so the outcome does not depend on the order in which clauses were added.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::stable_sort(all.begin(), all.end(), stronger);
  if (all.size() > kMaxClauses) all.resize(kMaxClauses);
  return all;
}

}  // namespace

void fold_for_literals(std::string_view text, std::string& out) {
  constexpr std::string_view kKelvinSign = "\xe2\x84\xaa";
  constexpr std::string_view kLongS = "\xc5\xbf";
  // Folding never lengthens the text, so its size is enough room; the tail is cut off at the end.
  out.resize(text.size());
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 'A' && b <= 'Z') {
      out[n++] = static_cast<char>(b - 'A' + 'a');
    } else if (b == 0xe2 && text.substr(i, 3) == kKelvinSign) {
      out[n++] = 'k';
      // Together with the loop's own ++i this passes all three bytes of the character.
      i += 2;
    } else if (b == 0xc5 && text.substr(i, 2) == kLongS) {
      out[n++] = 's';
      i += 1;
    } else {
      out[n++] = text[i];
    }
  }
  out.resize(n);
}

LiteralFacts LiteralFacts::empty() { return text(""); }

LiteralFacts LiteralFacts::text(std::string_view bytes) {
  LiteralFacts f;
  f.exact_ = true;
  // Lower-cased because the strings are compared with folded text.
  std::string lowered(bytes);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  f.strings_.push_back(std::move(lowered));
  return f;
}

LiteralFacts LiteralFacts::unknown() { return LiteralFacts(); }

LiteralFacts LiteralFacts::or_else(const LiteralFacts& other) const {
  LiteralFacts f;
  if (exact_ && other.exact_) {
    std::vector<std::string> both = strings_;
    both.insert(both.end(), other.strings_.begin(), other.strings_.end());
    both = sorted_distinct(std::move(both));
    if (both.size() <= kMaxExactStrings) {
      f.exact_ = true;
      f.strings_ = std::move(both);
      return f;
    }
  }
  // Either side's strongest clause holds when that side matched.
  auto best = [](const LiteralFacts& side) {
    std::optional<std::vector<std::string>> choice;
    for (const std::vector<std::string>& c : side.all_clauses()) {
      if (!choice || stronger(c, *choice)) choice = c;
    }
    return choice;
  };
  std::optional<std::vector<std::string>> mine = best(*this);
  std::optional<std::vector<std::string>> theirs = best(other);
  // A side without a clause may match with no known string in the text, so nothing can be required
  // of the whole.
  if (!mine || !theirs) return f;
  // One side with {"cat"} and the other with {"horse"} give the single clause {"cat", "horse"}:
  // whichever side matched, one of the two is there.
  mine->insert(mine->end(), theirs->begin(), theirs->end());
  std::vector<std::string> clause = sorted_distinct(std::move(*mine));
  if (usable(clause)) f.clauses_.push_back(std::move(clause));
  return f;
}

LiteralFacts LiteralFacts::repeated(uint32_t min, bool at_most_once) const {
  LiteralFacts f;
  if (at_most_once) {
    // The strict bound leaves room for the empty string added below. For "s" the result is {"",
    // "s"}, so "cats?" can stay exact as "cat" and "cats". Clauses are not carried over, since the
    // part may be skipped.
    if (exact_ && strings_.size() < kMaxExactStrings) {
      f.exact_ = true;
      f.strings_ = strings_;
      f.strings_.push_back("");
      f.strings_ = sorted_distinct(std::move(f.strings_));
    }
    return f;
  }
  if (min == 0) return f;
  // At least one copy is there, but the copies are not one exact text.
  f.clauses_ = clauses_;
  if (exact_) f.add_clause(strings_);
  return f;
}

LiteralFacts LiteralFacts::asserted(bool positive) const {
  // Being exact with the empty string, an assertion does not break a run: in "foo(?=b)bar" the
  // parts around it still join to "foobar".
  LiteralFacts f = empty();
  if (positive) {
    f.clauses_ = clauses_;
    if (exact_) f.add_clause(strings_);
  }
  return f;
}

LiteralClauses LiteralFacts::all_clauses() const {
  LiteralClauses all = clauses_;
  // An exact set that includes the empty string is not usable and adds no clause.
  if (exact_ && usable(strings_)) all.push_back(strings_);
  return all;
}

LiteralClauses LiteralFacts::clauses() const {
  LiteralClauses all = all_clauses();
  std::erase_if(all,
                [](const std::vector<std::string>& c) { return shortest(c) < kMinClauseBytes; });
  all = strongest(std::move(all));
  size_t bytes = 0;
  for (const std::vector<std::string>& c : all) bytes += shortest(c);
  // {"ab"} alone counts 2 bytes and is dropped, while {"ab"} with {"cd"} counts 4 and both are
  // kept.
  if (bytes < kMinUsefulBytes) all.clear();
  return all;
}

void LiteralFacts::add_clause(const std::vector<std::string>& strings) {
  if (!usable(strings)) return;
  clauses_.push_back(strings);
  // Dropping clauses only weakens the facts; it keeps long patterns cheap.
  if (clauses_.size() > 4 * kMaxClauses) clauses_ = strongest(std::move(clauses_));
}

void LiteralSequence::append(const LiteralFacts& part) {
  for (const std::vector<std::string>& clause : part.clauses_) facts_.add_clause(clause);
  if (!part.exact_) {
    // Unknown text follows, so the run cannot be extended across it. For "cat", an unknown part
    // and "dog", the clauses become {"cat"} and {"dog"}.
    facts_.add_clause(run_);
    // One empty string is the neutral start for joining; with no string at all, each later product
    // would be empty.
    run_.assign(1, "");
    whole_exact_ = false;
    return;
  }
  // A run of 4 strings and a part of 5 would make 20, over the limit of 16: the run becomes a
  // clause and the part starts the next run.
  if (run_.size() * part.strings_.size() > kMaxExactStrings ||
      longest(run_) + longest(part.strings_) > kMaxExactBytes) {
    facts_.add_clause(run_);
    run_ = part.strings_;
    whole_exact_ = false;
    return;
  }
  std::vector<std::string> joined;
  joined.reserve(run_.size() * part.strings_.size());
  for (const std::string& a : run_) {
    for (const std::string& b : part.strings_) joined.push_back(a + b);
  }
  // Different pairs can give the same text: {"", "a"} joined with itself makes "a" twice.
  run_ = sorted_distinct(std::move(joined));
}

LiteralFacts LiteralSequence::finish() && {
  // The run covers the whole sequence only if it was never restarted; otherwise it is just the
  // last piece and can serve only as a clause.
  if (whole_exact_) {
    facts_.exact_ = true;
    facts_.strings_ = std::move(run_);
  } else {
    facts_.add_clause(run_);
  }
  return std::move(facts_);
}

}  // namespace korvath
