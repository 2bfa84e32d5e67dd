// The one regular-expression engine of rule patterns (aliases, triggers, wiki
// rewriting): PCRE2 with Unicode-aware classes, case-sensitive unless the pattern
// says (?i), look-around accepted, "$" only at the very end. Every search ends in
// bounded time: a search that hits a limit counts as no match.
// A compiled Regex is immutable; any number of threads may search with it at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace korvath {

// Byte offsets [begin, end) into the searched text.
struct Span {
  size_t begin = 0;
  size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// The result of one successful search. Views into the searched text, which must
// outlive the Match.
class Match {
 public:
  // Capture groups of the pattern, group 0 (the whole match) not counted.
  size_t group_count() const { return groups_.empty() ? 0 : groups_.size() - 1; }
  // Group 0 is the whole match. nullopt for a group that took no part in the
  // match and for a group the pattern does not have.
  std::optional<Span> span(size_t group) const;
  std::optional<std::string_view> text(size_t group) const;

 private:
  friend class Regex;
  std::string_view subject_;
  std::vector<std::optional<Span>> groups_;
};

class Regex {
 public:
  // nullopt when the pattern does not compile; the reason is never shown.
  static std::optional<Regex> compile(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

  // Leftmost-first search anywhere in text. True and *m filled (when given) on a
  // match; false on no match and when a time, memory or backtracking limit ended
  // the search.
  bool search(std::string_view text, Match* m = nullptr) const;

  size_t group_count() const { return group_count_; }
  const std::string& pattern() const { return pattern_; }

 private:
  struct CodeDeleter {
    void operator()(pcre2_real_code_8* code) const;
  };
  Regex(std::string pattern, pcre2_real_code_8* code, size_t group_count);

  std::string pattern_;
  std::unique_ptr<pcre2_real_code_8, CodeDeleter> code_;
  size_t group_count_ = 0;
};

}  // namespace korvath
