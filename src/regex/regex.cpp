#include "regex/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/utf8.h"
#include "regex/re2_translation.h"

namespace korvath {

namespace {

// Per-attempt backtracking bounds (PCRE2 applies them to each start position).
// A search at the full match limit costs a few milliseconds.
constexpr uint32_t kMatchLimit = 1'000'000;
// The match limit of a strained pattern: tens of microseconds.
constexpr uint32_t kStrainedMatchLimit = kMatchLimit / 100;
// A search ended by a limit adds kStrainPerLimit, one that ends by itself takes
// one away; at kStrainedFrom (two limits in quick succession) the pattern is
// strained, and after a long run of limits it needs about kMaxStrain good
// searches to get its full limit back.
constexpr uint32_t kStrainPerLimit = 16;
constexpr uint32_t kStrainedFrom = 2 * kStrainPerLimit;
constexpr uint32_t kMaxStrain = 1024;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKib = 64 * 1024;
// Budgets that have seen fewer attempts than this never read a clock.
constexpr uint64_t kAttemptsBeforeClock = 64;
constexpr uint64_t kAttemptsPerClockCheck = 8;

constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF |
                                     PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;

std::chrono::nanoseconds read_clock(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Matching state of one thread: the match context with the limits and a JIT
// stack, match data grown to the largest pattern seen, and RE2's group views.
struct Scratch {
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  pcre2_match_data* data = nullptr;
  uint32_t pairs = 0;
  std::vector<re2::StringPiece> groups;

  Scratch() {
    context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    pcre2_set_heap_limit(context, kHeapLimitKib);
    jit_stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
    if (jit_stack) pcre2_jit_stack_assign(context, nullptr, jit_stack);
  }
  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(context);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool reserve(uint32_t needed) {
    if (data && pairs >= needed) return true;
    pcre2_match_data_free(data);
    data = pcre2_match_data_create(needed, nullptr);
    pairs = data ? needed : 0;
    return data != nullptr;
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// Where the attempt callout goes: after any leading "(*VERB)" items, since
// start-of-pattern options must stay first.
size_t callout_position(std::string_view pattern) {
  size_t pos = 0;
  while (pattern.substr(pos, 2) == "(*" && pos + 2 < pattern.size() &&
         (pattern[pos + 2] >= 'A' && pattern[pos + 2] <= 'Z')) {
    size_t close = pattern.find(')', pos);
    if (close == std::string_view::npos) break;
    pos = close + 1;
  }
  return pos;
}

constexpr std::string_view kAttemptCallout = "(?C)";

// Puts a callout at the start of the pattern. The first alternative is entered
// at every start position, so the callout runs once per match attempt. A callout
// neither consumes text nor changes what matches.
std::string with_attempt_callout(std::string_view pattern) {
  size_t pos = callout_position(pattern);
  std::string out(pattern.substr(0, pos));
  out += kAttemptCallout;
  out += pattern.substr(pos);
  return out;
}

// PCRE2 decides what compiles. Null on failure, with PCRE2's error code and the
// offset in `pattern` (not the instrumented form) where it was found.
pcre2_code* compile_instrumented(std::string_view pattern, int& error, size_t& offset) {
  std::string instrumented = with_attempt_callout(pattern);
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  PCRE2_SIZE at = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(instrumented.data()),
                                   instrumented.size(), kCompileOptions, &error, &at, context);
  pcre2_compile_context_free(context);
  size_t pos = callout_position(pattern);
  offset = at < pos ? at : at < pos + kAttemptCallout.size() ? pos : at - kAttemptCallout.size();
  return code;
}

bool is_ascii(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & 0x8080808080808080u) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// The RE2 form of a pattern for one kind of text, when it has the same groups
// as the PCRE2 form; null otherwise (also when it is too large for RE2).
std::unique_ptr<re2::RE2> exact_engine(std::string_view pattern, SubjectKind kind, size_t group_count) {
  std::optional<std::string> translated = exact_pattern(pattern, kind);
  if (!translated) return nullptr;
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(*translated, options);
  if (!re->ok() || static_cast<size_t>(re->NumberOfCapturingGroups()) != group_count) return nullptr;
  return re;
}

}  // namespace

SearchBudget::SearchBudget(std::chrono::nanoseconds limit) : limit_(limit) {}

// PCRE2's own limits reset at each start position, so on a long line they alone
// do not bound a search. The cheap monotonic clock is read often; the costly
// thread clock only when the monotonic one says the budget is spent, so time the
// thread spent descheduled is not counted.
bool SearchBudget::exhausted() {
  if (spent_) return true;
  ++attempts_;
  if (attempts_ < kAttemptsBeforeClock || attempts_ % kAttemptsPerClockCheck != 0) return false;
  std::chrono::nanoseconds wall = read_clock(CLOCK_MONOTONIC);
  if (attempts_ == kAttemptsBeforeClock) {
    cpu_start_ = read_clock(CLOCK_THREAD_CPUTIME_ID);
    wall_deadline_ = wall + limit_;
    return false;
  }
  if (wall < wall_deadline_) return false;
  std::chrono::nanoseconds used = read_clock(CLOCK_THREAD_CPUTIME_ID) - cpu_start_;
  if (used >= limit_) {
    spent_ = true;
    return true;
  }
  wall_deadline_ = wall + (limit_ - used);
  return false;
}

namespace {

// Opens every match attempt (with_attempt_callout).
int on_callout(pcre2_callout_block*, void* data) {
  return static_cast<SearchBudget*>(data)->exhausted() ? PCRE2_ERROR_CALLOUT : 0;
}

}  // namespace

struct Regex::Utf8Engine {
  std::once_flag built;
  std::unique_ptr<re2::RE2> re;  // null when RE2 cannot
};

void Regex::CodeDeleter::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

Regex::Regex(std::string pattern, pcre2_real_code_8* code, size_t group_count)
    : pattern_(std::move(pattern)),
      code_(code),
      strain_(std::make_unique<std::atomic<uint32_t>>(0)),
      group_count_(group_count) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<Regex> Regex::compile(std::string_view pattern) {
  int error = 0;
  size_t offset = 0;
  pcre2_code* code = compile_instrumented(pattern, error, offset);
  if (!code) return std::nullopt;
  // Without JIT (unsupported platform, pattern too large for it) the interpreter runs.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  Regex regex(std::string(pattern), code, captures);
  // The ASCII form is cheap to build; the one for other texts, whose Unicode
  // classes take far longer, waits until a text needs it.
  regex.ascii_ = exact_engine(pattern, SubjectKind::ascii, captures);
  if (regex.ascii_) regex.utf8_ = std::make_unique<Utf8Engine>();
  return regex;
}

std::optional<std::string> Regex::compile_error(std::string_view pattern) {
  int error = 0;
  size_t offset = 0;
  pcre2_code* code = compile_instrumented(pattern, error, offset);
  if (code) {
    pcre2_code_free(code);
    return std::nullopt;
  }
  PCRE2_UCHAR message[256];
  int length = pcre2_get_error_message(error, message, sizeof message);
  std::string text = length > 0 ? std::string(reinterpret_cast<const char*>(message), static_cast<size_t>(length))
                                : "error " + std::to_string(error);
  return text + " at offset " + std::to_string(offset);
}

const re2::RE2* Regex::utf8_engine() const {
  if (!utf8_) return nullptr;
  std::call_once(utf8_->built, [this] { utf8_->re = exact_engine(pattern_, SubjectKind::utf8, group_count_); });
  return utf8_->re.get();
}

bool Regex::search(std::string_view text, Match* m) const {
  SearchBudget budget(kSearchBudget);
  return search(text, m, budget);
}

bool Regex::search(std::string_view text, Match* m, SearchBudget& budget, size_t last_group) const {
  const re2::RE2* re = nullptr;
  if (is_ascii(text)) {
    re = ascii_.get();
  } else if (!invalid_utf8_at(text)) {
    re = utf8_engine();
  }
  return re ? search_re2(*re, text, m, last_group) : search_pcre2(text, m, budget);
}

bool Regex::search_re2(const re2::RE2& re, std::string_view text, Match* m, size_t last_group) const {
  const int wanted = m ? static_cast<int>(std::min(group_count_, last_group) + 1) : 0;
  std::vector<re2::StringPiece>& groups = scratch().groups;
  if (groups.size() < static_cast<size_t>(wanted)) groups.resize(static_cast<size_t>(wanted));
  const re2::StringPiece subject(text.data() ? text.data() : "", text.size());
  if (!re.Match(subject, 0, subject.size(), re2::RE2::UNANCHORED, groups.data(), wanted)) return false;
  if (m) {
    m->subject_ = text;
    m->groups_.assign(group_count_ + 1, std::nullopt);
    for (size_t g = 0; g < static_cast<size_t>(wanted); ++g) {
      if (groups[g].data() == nullptr) continue;
      const auto begin = static_cast<size_t>(groups[g].data() - subject.data());
      m->groups_[g] = Span{begin, begin + groups[g].size()};
    }
  }
  return true;
}

bool Regex::search_pcre2(std::string_view text, Match* m, SearchBudget& budget) const {
  if (budget.spent()) return false;
  Scratch& s = scratch();
  if (!s.reserve(static_cast<uint32_t>(group_count_ + 1))) return false;
  pcre2_set_callout(s.context, &on_callout, &budget);
  // Threads may race on the strain: it is a rough measure, and a lost update only
  // shifts when the limit changes.
  const uint32_t strain = strain_->load(std::memory_order_relaxed);
  pcre2_set_match_limit(s.context, strain >= kStrainedFrom ? kStrainedMatchLimit : kMatchLimit);
  // PCRE2 refuses a null subject even when it is empty.
  const char* subject = text.data() ? text.data() : "";
  int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0,
                       s.data, s.context);
  const bool limited = rc < 0 && rc != PCRE2_ERROR_NOMATCH;
  const uint32_t now = limited ? std::min(strain + kStrainPerLimit, kMaxStrain) : strain > 0 ? strain - 1 : 0;
  if (now != strain) strain_->store(now, std::memory_order_relaxed);
  if (rc <= 0) return false;
  if (m) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(s.data);
    m->subject_ = text;
    m->groups_.assign(group_count_ + 1, std::nullopt);
    for (size_t g = 0; g <= group_count_ && g < static_cast<size_t>(rc); ++g) {
      PCRE2_SIZE begin = ovector[2 * g];
      PCRE2_SIZE end = ovector[2 * g + 1];
      if (begin == PCRE2_UNSET) continue;
      m->groups_[g] = Span{begin, end < begin ? begin : end};
    }
  }
  return true;
}

std::optional<Span> Match::span(size_t group) const {
  if (group >= groups_.size()) return std::nullopt;
  return groups_[group];
}

std::optional<std::string_view> Match::text(size_t group) const {
  std::optional<Span> s = span(group);
  if (!s) return std::nullopt;
  return subject_.substr(s->begin, s->end - s->begin);
}

}  // namespace korvath
