// The one regular-expression engine of rule patterns (aliases, triggers, wiki
// rewriting), in PCRE2's dialect: Unicode-aware classes, case-sensitive unless
// the pattern says (?i), look-around accepted, "$" only at the very end.
// A pattern RE2 can run with the same meaning is searched by RE2 (linear time);
// the rest (look-around, back-references, ...) by PCRE2 within a time budget:
// a search that spends its budget counts as no match. A PCRE2 pattern whose
// searches keep running into its backtracking limit is strained: it searches
// with a limit a hundredth as large until its searches end well again, so one
// pathological pattern costs each line microseconds, not milliseconds.
// A compiled Regex is immutable but for that strain; any number of threads may
// search with it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
namespace re2 {
class RE2;
}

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

// Processor time that backtracking searches may spend together, for example
// all searches of one received line. Used by one thread at a time.
class SearchBudget {
 public:
  explicit SearchBudget(std::chrono::nanoseconds limit);
  // True once the searches have used it up; later searches find nothing.
  bool spent() const { return spent_; }
  // Counts one match attempt of a search; true when the time is up.
  bool exhausted();

 private:
  std::chrono::nanoseconds limit_;
  uint64_t attempts_ = 0;
  std::chrono::nanoseconds cpu_start_{};
  std::chrono::nanoseconds wall_deadline_{};
  bool spent_ = false;
};

// The budget of a search made without one.
inline constexpr std::chrono::milliseconds kSearchBudget{25};

class Regex {
 public:
  // nullopt when the pattern does not compile.
  static std::optional<Regex> compile(std::string_view pattern);
  // Why the pattern does not compile, in the engine's words with the byte offset
  // in the pattern where it stopped ("missing closing parenthesis at offset 8");
  // nullopt when compile() accepts it.
  static std::optional<std::string> compile_error(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

  // Leftmost-first search anywhere in text. True and *m filled (when given) on a
  // match; false on no match and when a limit or the budget ended the search.
  // With `last_group`, *m reports groups 0 to last_group only (the others as
  // taking no part), which spares work where only those are read.
  bool search(std::string_view text, Match* m = nullptr) const;
  bool search(std::string_view text, Match* m, SearchBudget& budget, size_t last_group = SIZE_MAX) const;

  size_t group_count() const { return group_count_; }
  const std::string& pattern() const { return pattern_; }

 private:
  struct CodeDeleter {
    void operator()(pcre2_real_code_8* code) const;
  };
  struct Utf8Engine;
  Regex(std::string pattern, pcre2_real_code_8* code, size_t group_count);

  bool search_re2(const re2::RE2& re, std::string_view text, Match* m, size_t last_group) const;
  bool search_pcre2(std::string_view text, Match* m, SearchBudget& budget) const;
  // The RE2 form for texts with non-ASCII characters, built on first need.
  const re2::RE2* utf8_engine() const;

  std::string pattern_;
  std::unique_ptr<pcre2_real_code_8, CodeDeleter> code_;
  // How hard the pattern's recent PCRE2 searches ran into their limits.
  std::unique_ptr<std::atomic<uint32_t>> strain_;
  size_t group_count_ = 0;
  std::unique_ptr<re2::RE2> ascii_;     // for ASCII texts; null when RE2 cannot
  std::unique_ptr<Utf8Engine> utf8_;    // null when there is no ASCII form either
};

}  // namespace korvath
