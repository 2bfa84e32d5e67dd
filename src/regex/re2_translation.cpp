#include "regex/re2_translation.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <vector>

#include "base/utf8.h"
#include "regex/code_point_set.h"
#include "regex/unicode_classes.h"

namespace korvath {

namespace {

constexpr std::string_view kAnyChar = "(?s:.)";
constexpr std::string_view kAnyText = "(?s:.*)";
constexpr std::string_view kNonAscii = "\\x{80}-\\x{10FFFF}";
constexpr std::string_view kEmpty = "(?:)";
// Counted repeats keep at most this minimum: x{n,m} becomes x{min(n,k),}, a
// superset that keeps the RE2 program small.
constexpr uint32_t kMaxKeptRepeat = 8;
constexpr int kMaxNesting = 300;

using AsciiSet = std::bitset<128>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_escape(char32_t c) {
  std::string out;
  append_re2_escape(out, c);
  return out;
}

void add_range(AsciiSet& set, int lo, int hi) {
  for (int c = lo; c <= hi; ++c) set.set(static_cast<size_t>(c));
}

// An RE2 class: the given ASCII members (plus all of non-ASCII when asked), or
// their complement over all code points when negated.
std::string class_text(const AsciiSet& set, bool negated, bool non_ascii) {
  std::string out = negated ? "[^" : "[";
  bool any_member = false;
  for (int c = 0; c < 128; ++c) {
    if (!set.test(static_cast<size_t>(c))) continue;
    int end = c;
    while (end + 1 < 128 && set.test(static_cast<size_t>(end + 1))) ++end;
    out += hex_escape(static_cast<char32_t>(c));
    if (end > c) out += "-" + hex_escape(static_cast<char32_t>(end));
    any_member = true;
    c = end;
  }
  if (!negated && non_ascii) {
    out += kNonAscii;
    any_member = true;
  }
  if (!any_member) return negated ? std::string(kAnyChar) : "[^\\x{0}-\\x{10FFFF}]";
  return out + "]";
}

// The ASCII members of a backslash class letter (d, w, s, h, v in either case);
// upper case means the complement. False for other letters.
bool class_escape(char letter, AsciiSet& set, bool& complement) {
  set.reset();
  complement = letter >= 'A' && letter <= 'Z';
  switch (letter | 0x20) {
    case 'd': add_range(set, '0', '9'); return true;
    case 'w':
      add_range(set, '0', '9');
      add_range(set, 'A', 'Z');
      add_range(set, 'a', 'z');
      set.set('_');
      return true;
    case 's': add_range(set, '\t', '\r'); set.set(' '); return true;
    case 'h': set.set('\t'); set.set(' '); return true;
    case 'v': add_range(set, '\n', '\r'); return true;
    default: return false;
  }
}

// The ASCII members of a POSIX class name under Unicode rules.
bool posix_class(std::string_view name, AsciiSet& set) {
  set.reset();
  if (name == "alpha") {
    add_range(set, 'A', 'Z');
    add_range(set, 'a', 'z');
  } else if (name == "digit") {
    add_range(set, '0', '9');
  } else if (name == "alnum") {
    add_range(set, '0', '9');
    add_range(set, 'A', 'Z');
    add_range(set, 'a', 'z');
  } else if (name == "word") {
    add_range(set, '0', '9');
    add_range(set, 'A', 'Z');
    add_range(set, 'a', 'z');
    set.set('_');
  } else if (name == "space") {
    add_range(set, '\t', '\r');
    set.set(' ');
  } else if (name == "blank") {
    set.set('\t');
    set.set(' ');
  } else if (name == "cntrl") {
    add_range(set, 0, 31);
    set.set(127);
  } else if (name == "lower" || name == "upper") {
    // Case-insensitive patterns let either match both cases; keep both.
    add_range(set, 'A', 'Z');
    add_range(set, 'a', 'z');
  } else if (name == "graph") {
    add_range(set, 33, 126);
  } else if (name == "print") {
    add_range(set, 32, 126);
  } else if (name == "punct") {
    add_range(set, 33, 47);
    add_range(set, 58, 64);
    add_range(set, 91, 96);
    add_range(set, 123, 126);
  } else if (name == "xdigit") {
    add_range(set, '0', '9');
    add_range(set, 'A', 'F');
    add_range(set, 'a', 'f');
  } else if (name == "ascii") {
    add_range(set, 0, 127);
  } else {
    return false;
  }
  return true;
}

// The code points of the white-space escapes under Unicode rules.
CodePointSet horizontal_space() {
  return CodePointSet({{0x09, 0x09}, {0x20, 0x20}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x180E, 0x180E},
                       {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}});
}
CodePointSet vertical_space() { return CodePointSet({{0x0A, 0x0D}, {0x85, 0x85}, {0x2028, 0x2029}}); }

// Non-ASCII characters that a case-insensitive ASCII letter also matches.
constexpr char32_t kKelvinSign = 0x212A;
constexpr char32_t kLongS = 0x17F;

enum class Target { superset, exact_ascii, exact_utf8 };

// A class quantifier as read: RE2 text, and the fewest repeats it allows.
struct Repeat {
  std::string text;  // "" when there is none
  uint32_t min = 1;
  bool at_most_once = false;
};

// One member of a bracketed class as read.
struct ClassItem {
  enum class Kind { none, chars, escape, posix, property };
  Kind kind = Kind::none;
  char32_t first = 0;  // chars: the range [first, last]
  char32_t last = 0;
  char letter = 0;        // escape: d, D, w, W, s, S, h, H, v, V
  std::string_view name;  // posix
  bool complement = false;  // posix "[:^name:]"
};

class Translator {
 public:
  Translator(std::string_view pattern, Target target) : p_(pattern), target_(target) {}

  std::optional<std::string> run() {
    std::string out;
    bool nullable = false;
    if (!alternation(out, facts_, nullable, 0) || pos_ != p_.size()) return std::nullopt;
    return out;
  }

  // What the pattern's matches contain; meaningful once run() succeeded.
  const LiteralFacts& facts() const { return facts_; }

 private:
  bool exact() const { return target_ != Target::superset; }
  bool at_end() const { return pos_ >= p_.size(); }
  char peek(size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  bool starts_with(std::string_view s) const { return p_.substr(pos_).starts_with(s); }

  // Decodes one UTF-8 character (an invalid byte stands for itself).
  char32_t next_char() { return next_code_point(p_, pos_); }

  // Non-ASCII characters are not followed: folding may turn the text's copy
  // of one into an ASCII letter. An ASCII letter, case-insensitive or not,
  // folds to its lower case, as does every character it matches.
  LiteralFacts literal_facts(char32_t c) const {
    if (c >= 0x80) return LiteralFacts::unknown();
    return LiteralFacts::text(std::string(1, static_cast<char>(c)));
  }

  // Exact: the characters [first, last] stand for, case partners included
  // under case-insensitivity. False when a partner is unknown here: a
  // non-ASCII character with case in a pattern for any text.
  bool add_chars(CodePointSet& set, char32_t first, char32_t last) const {
    set.add(first, last);
    if (!caseless_) return true;
    auto holds = [&](char32_t c) { return first <= c && c <= last; };
    auto add_one = [&](char32_t c) { set.add(c, c); };
    for (char32_t c = first; c <= std::min<char32_t>(last, 0x7F); ++c) {
      if (!is_ascii_letter(c)) continue;
      add_one(c | 0x20);
      add_one(c & ~0x20u);
    }
    for (const auto& [lower, special] : {std::pair<char32_t, char32_t>{'k', kKelvinSign}, {'s', kLongS}}) {
      if (!holds(lower) && !holds(lower & ~0x20u) && !holds(special)) continue;
      add_one(lower);
      add_one(lower & ~0x20u);
      add_one(special);
    }
    if (target_ == Target::exact_ascii || last < 0x80) return true;
    // Other non-ASCII characters never match ASCII text, case or not; in other
    // texts their partners would have to be known.
    CodePointSet others;
    others.add(std::max<char32_t>(first, 0x80), last);
    return others == CodePointSet({{kLongS, kLongS}}) || others == CodePointSet({{kKelvinSign, kKelvinSign}});
  }

  // Exact: RE2 text for one character of the set.
  std::string set_text(const CodePointSet& set) const {
    const CodePointSet kept = target_ == Target::exact_ascii ? set.clipped(0x7F) : set;
    if (kept == CodePointSet({{0, kMaxCodePoint}})) return std::string(kAnyChar);
    if (kept.ranges().size() == 1 && kept.ranges()[0].first == kept.ranges()[0].last) {
      const char32_t c = kept.ranges()[0].first;
      return is_ascii_alnum(c) ? std::string(1, static_cast<char>(c)) : hex_escape(c);
    }
    return kept.re2_class();
  }

  // Exact: the members of a backslash class letter (d, w, s, h, v; upper case
  // for the complement). For ASCII text the ASCII part of a class is enough.
  CodePointSet escape_set(char letter) const {
    CodePointSet set;
    const bool ascii = target_ == Target::exact_ascii;
    switch (letter | 0x20) {
      case 'd': set = ascii ? CodePointSet({{'0', '9'}}) : decimal_digits(); break;
      case 'w': set = ascii ? CodePointSet({{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}) : word_characters(); break;
      case 's': set = horizontal_space(), set.add(vertical_space()); break;
      case 'h': set = horizontal_space(); break;
      default: set = vertical_space(); break;
    }
    return letter >= 'A' && letter <= 'Z' ? set.complement() : set;
  }

  bool literal(char32_t c, std::string& out) const {
    if (exact()) {
      CodePointSet set;
      if (!add_chars(set, c, c)) return false;
      out = set_text(set);
      return true;
    }
    if (caseless_ && c >= 0x80) {
      out = kAnyChar;
    } else if (caseless_ && is_ascii_letter(c)) {
      out = "[" + std::string(1, static_cast<char>(c | 0x20)) + std::string(1, static_cast<char>(c & ~0x20)) +
            std::string(kNonAscii) + "]";
    } else {
      out = is_ascii_alnum(c) ? std::string(1, static_cast<char>(c)) : hex_escape(c);
    }
    return true;
  }

  // `nullable`: the part can match the empty text.
  bool alternation(std::string& out, LiteralFacts& facts, bool& nullable, int nesting) {
    if (nesting > kMaxNesting) return false;
    bool first = true;
    nullable = false;
    for (;;) {
      LiteralFacts branch;
      bool branch_nullable = false;
      if (!sequence(out, branch, branch_nullable, nesting)) return false;
      facts = first ? std::move(branch) : facts.or_else(branch);
      nullable = nullable || branch_nullable;
      first = false;
      if (peek() != '|' || at_end()) return true;
      ++pos_;
      out += '|';
    }
  }

  bool sequence(std::string& out, LiteralFacts& facts, bool& nullable, int nesting) {
    LiteralSequence parts;
    nullable = true;
    while (!at_end() && peek() != '|' && peek() != ')') {
      std::string item;
      bool quantifiable = false;
      LiteralFacts item_facts;
      bool item_nullable = false;
      if (!atom(item, quantifiable, item_facts, item_nullable, nesting)) return false;
      Repeat repeat;
      if (!quantifier(repeat)) return false;
      if (!repeat.text.empty()) {
        if (!quantifiable) return false;
        // Repeating what can match the empty text: PCRE2 ends the loop at an
        // empty iteration, RE2 may go on, so matches and groups can differ.
        if (exact() && item_nullable) return false;
        item_nullable = item_nullable || repeat.min == 0;
        out += "(?:" + item + ")" + repeat.text;
        item_facts = item_facts.repeated(repeat.min, repeat.at_most_once);
      } else {
        out += item;
      }
      nullable = nullable && item_nullable;
      parts.append(item_facts);
    }
    facts = std::move(parts).finish();
    return true;
  }

  // A quantifier after an atom. The superset drops laziness and
  // possessiveness (they do not change whether a text matches somewhere) and
  // caps a counted minimum; the exact form keeps laziness and the counts, and
  // has no possessive form.
  bool quantifier(Repeat& repeat) {
    char c = peek();
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      repeat.text = std::string(1, c);
      repeat.min = c == '+' ? 1 : 0;
      repeat.at_most_once = c == '?';
    } else if (c == '{') {
      uint32_t min = 0;
      size_t length = 0;
      switch (counted_repeat(min, length)) {
        case Brace::Literal: return true;
        case Brace::Unsure: return false;
        case Brace::Repeat: break;
      }
      repeat.text = exact() ? std::string(p_.substr(pos_, length))
                            : "{" + std::to_string(std::min(min, kMaxKeptRepeat)) + ",}";
      repeat.min = std::min<uint32_t>(min, 1);
      pos_ += length;
    } else {
      return true;
    }
    if (peek() == '?') {
      ++pos_;
      if (exact()) repeat.text += '?';
    } else if (peek() == '+') {
      if (exact()) return false;
      ++pos_;
    }
    char after = peek();
    // A second quantifier in a row is left to the always-candidate path.
    return !(after == '*' || after == '+' || after == '?' || (after == '{' && brace_is_repeat()));
  }

  enum class Brace { Literal, Repeat, Unsure };

  // "{n}", "{n,}" or "{n,m}" is a repeat; a brace that other releases of the
  // engine might read as one ("{,m}", spaces inside) is unsure; anything else is
  // a literal "{".
  Brace counted_repeat(uint32_t& min, size_t& length) const {
    size_t i = pos_ + 1;
    auto digits = [&](uint64_t& value) {
      size_t start = i;
      value = 0;
      while (i < p_.size() && is_digit(p_[i]) && i - start < 10) value = value * 10 + (p_[i++] - '0');
      return i - start;
    };
    uint64_t lo = 0, hi = 0;
    size_t lo_digits = digits(lo);
    bool strict = lo_digits > 0;
    if (i < p_.size() && p_[i] == ',') {
      ++i;
      digits(hi);
    }
    if (strict && i < p_.size() && p_[i] == '}') {
      min = static_cast<uint32_t>(std::min<uint64_t>(lo, kMaxKeptRepeat));
      length = i + 1 - pos_;
      return Brace::Repeat;
    }
    size_t close = p_.find('}', pos_);
    if (close == std::string_view::npos) return Brace::Literal;
    for (size_t k = pos_ + 1; k < close; ++k) {
      char c = p_[k];
      if (!is_digit(c) && c != ',' && c != ' ' && c != '\t') return Brace::Literal;
    }
    return Brace::Unsure;
  }

  bool brace_is_repeat() const {
    uint32_t min = 0;
    size_t length = 0;
    return counted_repeat(min, length) != Brace::Literal;
  }

  bool atom(std::string& out, bool& quantifiable, LiteralFacts& facts, bool& nullable, int nesting) {
    char c = peek();
    nullable = false;
    switch (c) {
      case '(': return group(out, quantifiable, facts, nullable, nesting);
      case '[':
        ++pos_;
        quantifiable = true;
        return char_class(out, facts);
      case '.':
        ++pos_;
        quantifiable = true;
        facts = LiteralFacts::unknown();
        out = exact() && !dotall_ ? set_text(CodePointSet({{'\n', '\n'}}).complement()) : std::string(kAnyChar);
        return true;
      case '^':
      case '$':
        ++pos_;
        quantifiable = true;
        // Without multi-line mode: the very start and the very end of the text.
        out = exact() ? (c == '^' ? "\\A" : "\\z") : kEmpty;
        facts = LiteralFacts::empty();
        nullable = true;
        return true;
      case '\\': return escape(out, quantifiable, facts, nullable);
      case '*':
      case '+':
      case '?': return false;
      case '{':
        if (brace_is_repeat()) return false;
        break;
      default: break;
    }
    quantifiable = true;
    const char32_t value = next_char();
    facts = literal_facts(value);
    return literal(value, out);
  }

  bool group(std::string& out, bool& quantifiable, LiteralFacts& facts, bool& nullable, int nesting) {
    ++pos_;  // (
    nullable = true;
    const bool saved_caseless = caseless_;
    const bool saved_dotall = dotall_;
    bool assertion = false;
    bool positive = false;
    bool capturing = true;
    facts = LiteralFacts::empty();
    if (peek() == '*') return false;
    if (peek() == '?') {
      ++pos_;
      capturing = false;
      char kind = peek();
      if (kind == '#') {
        size_t close = p_.find(')', pos_);
        if (close == std::string_view::npos) return false;
        pos_ = close + 1;
        quantifiable = false;
        return true;
      }
      if (kind == 'C') {
        if (exact()) return false;
        ++pos_;
        while (is_digit(peek())) ++pos_;
        if (peek() != ')') return false;
        ++pos_;
        quantifiable = false;
        return true;
      }
      if (kind == '*' || starts_with("<*")) return false;  // non-atomic assertions
      if (kind == ':' || kind == '|' || kind == '>') {
        // Branch reset renumbers groups and an atomic group cuts backtracking:
        // neither has an exact RE2 form.
        if (exact() && kind != ':') return false;
        ++pos_;
      } else if (kind == '=' || kind == '!') {
        if (exact()) return false;
        ++pos_;
        assertion = true;
        positive = kind == '=';
      } else if (starts_with("<=") || starts_with("<!")) {
        if (exact()) return false;
        positive = starts_with("<=");
        pos_ += 2;
        assertion = true;
      } else if (kind == '<' || kind == '\'' || starts_with("P<")) {
        if (kind == 'P') ++pos_;
        char close = peek() == '<' ? '>' : '\'';
        size_t end = p_.find(close, pos_ + 1);
        if (end == std::string_view::npos) return false;
        pos_ = end + 1;
        capturing = true;
      } else if (starts_with("P=")) {
        if (exact()) return false;
        size_t end = p_.find(')', pos_);
        if (end == std::string_view::npos) return false;
        pos_ = end + 1;
        quantifiable = true;
        out = kAnyText;
        facts = LiteralFacts::unknown();
        return true;
      } else {
        // Option letters: "(?i)" changes the rest of the enclosing group,
        // "(?i:...)" only its own. Multi-line, no-auto-capture, ungreedy and
        // duplicate names change what RE2 would read.
        bool on = true;
        bool caseless = caseless_;
        bool dotall = dotall_;
        while (!at_end() && peek() != ')' && peek() != ':') {
          char option = p_[pos_++];
          if (option == '-') {
            on = false;
          } else if (option == '^') {
            caseless = false;
            dotall = false;
          } else if (option == 'i') {
            caseless = on;
          } else if (option == 's') {
            dotall = on;
          } else if (exact() || (option != 'm' && option != 'n' && option != 'U' && option != 'J')) {
            return false;
          }
        }
        if (at_end()) return false;
        caseless_ = caseless;
        dotall_ = dotall;
        if (p_[pos_++] == ')') {
          quantifiable = false;
          return true;
        }
      }
    }
    std::string inner;
    LiteralFacts inner_facts;
    if (!alternation(inner, inner_facts, nullable, nesting + 1) || peek() != ')') return false;
    if (assertion) nullable = true;
    ++pos_;
    caseless_ = saved_caseless;
    dotall_ = saved_dotall;
    quantifiable = true;
    if (assertion) {
      out = kEmpty;
    } else {
      out = (exact() && capturing ? "(" : "(?:") + inner + ")";
    }
    facts = assertion ? inner_facts.asserted(positive) : std::move(inner_facts);
    return true;
  }

  // Reads a code point given by "\x..", "\o{..}" or "\0.." (the backslash and
  // letter already consumed); false when malformed.
  bool numeric_char(char kind, char32_t& value) {
    value = 0;
    if (kind == 'x') {
      if (peek() == '{') {
        size_t close = p_.find('}', pos_);
        if (close == std::string_view::npos || close == pos_ + 1) return false;
        for (size_t k = pos_ + 1; k < close; ++k) {
          int h = hex_value(p_[k]);
          if (h < 0 || value > 0x10FFFF) return false;
          value = value * 16 + static_cast<char32_t>(h);
        }
        pos_ = close + 1;
        return value <= 0x10FFFF;
      }
      for (int n = 0; n < 2 && hex_value(peek()) >= 0; ++n) value = value * 16 + hex_value(p_[pos_++]);
      return true;
    }
    if (kind == 'o') {
      if (peek() != '{') return false;
      size_t close = p_.find('}', pos_);
      if (close == std::string_view::npos || close == pos_ + 1) return false;
      for (size_t k = pos_ + 1; k < close; ++k) {
        if (p_[k] < '0' || p_[k] > '7' || value > 0x10FFFF) return false;
        value = value * 8 + static_cast<char32_t>(p_[k] - '0');
      }
      pos_ = close + 1;
      return value <= 0x10FFFF;
    }
    // "\0" and up to two more octal digits.
    for (int n = 0; n < 2 && peek() >= '0' && peek() <= '7'; ++n) value = value * 8 + (p_[pos_++] - '0');
    return true;
  }

  // Escapes that stand for one character, shared by atoms and classes. The
  // backslash is consumed; pos_ is at the letter. False when this is no such
  // escape (pos_ unchanged then).
  bool char_escape(char32_t& value, bool& ok) {
    ok = true;
    char c = peek();
    switch (c) {
      case 'a': value = 0x07; ++pos_; return true;
      case 'e': value = 0x1B; ++pos_; return true;
      case 'f': value = 0x0C; ++pos_; return true;
      case 'n': value = 0x0A; ++pos_; return true;
      case 'r': value = 0x0D; ++pos_; return true;
      case 't': value = 0x09; ++pos_; return true;
      case 'c': {
        ++pos_;
        char x = peek();
        if (at_end() || static_cast<unsigned char>(x) < 32 || static_cast<unsigned char>(x) > 126) {
          ok = false;
          return true;
        }
        ++pos_;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        value = static_cast<char32_t>(x ^ 0x40);
        return true;
      }
      case 'x':
      case 'o':
      case '0':
        ++pos_;
        ok = numeric_char(c, value);
        return true;
      default: break;
    }
    if (static_cast<unsigned char>(c) >= 0x80 || (!is_ascii_alnum(static_cast<char32_t>(c)) && !at_end())) {
      value = next_char();
      return true;
    }
    return false;
  }

  bool escape(std::string& out, bool& quantifiable, LiteralFacts& facts, bool& nullable) {
    ++pos_;  // backslash
    if (at_end()) return false;
    quantifiable = true;
    facts = LiteralFacts::unknown();
    char c = peek();
    AsciiSet set;
    bool complement = false;
    if (class_escape(c, set, complement)) {
      ++pos_;
      out = exact() ? set_text(escape_set(c)) : class_text(set, complement, true);
      return true;
    }
    switch (c) {
      case 'b':
      case 'B':
        // RE2 reads word boundaries by ASCII word characters: the same only
        // in ASCII text.
        if (target_ == Target::exact_utf8) return false;
        ++pos_;
        out = exact() ? (c == 'b' ? "\\b" : "\\B") : kEmpty;
        facts = LiteralFacts::empty();
        nullable = true;
        return true;
      case 'A':
      case 'z':
        ++pos_;
        out = exact() ? (c == 'A' ? "\\A" : "\\z") : kEmpty;
        facts = LiteralFacts::empty();
        nullable = true;
        return true;
      case 'Z': case 'G': case 'K':
        if (exact()) return false;
        ++pos_;
        out = kEmpty;
        facts = LiteralFacts::empty();
        nullable = true;
        return true;
      case 'R':
        if (exact()) return false;
        ++pos_;
        out = "(?:\\x{D}\\x{A}|[\\x{A}-\\x{D}" + std::string(kNonAscii) + "])";
        return true;
      case 'X':
        if (exact()) return false;
        ++pos_;
        out = "(?s:.+)";
        return true;
      case 'N':
        ++pos_;
        if (peek() == '{') return false;
        out = exact() ? set_text(CodePointSet({{'\n', '\n'}}).complement()) : std::string(kAnyChar);
        return true;
      case 'p':
      case 'P':
        if (exact()) return false;
        ++pos_;
        if (peek() == '{') {
          size_t close = p_.find('}', pos_);
          if (close == std::string_view::npos) return false;
          pos_ = close + 1;
        } else if (at_end()) {
          return false;
        } else {
          ++pos_;
        }
        out = kAnyChar;
        return true;
      case 'Q': {
        ++pos_;
        size_t end = p_.find("\\E", pos_);
        std::string_view quoted = p_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
        size_t stop = pos_ + quoted.size();
        std::string text;
        LiteralSequence parts;
        while (pos_ < stop) {
          const char32_t value = next_char();
          std::string one;
          if (!literal(value, one)) return false;
          text += one;
          parts.append(literal_facts(value));
        }
        facts = std::move(parts).finish();
        pos_ = end == std::string_view::npos ? p_.size() : end + 2;
        // The quoted text is a sequence; a quantifier after it binds its last
        // character only, so it is not offered for quantifying.
        out = text.empty() ? std::string(kEmpty) : "(?:" + text + ")";
        nullable = text.empty();
        quantifiable = false;
        return true;
      }
      case 'E':
        ++pos_;
        quantifiable = false;
        facts = LiteralFacts::empty();
        nullable = true;
        return true;
      case 'g':
      case 'k': {
        if (exact()) return false;
        ++pos_;
        char open = peek();
        if (c == 'g' && (open == '<' || open == '\'')) return false;  // subroutine call
        if (open == '{' || open == '<' || open == '\'') {
          char close = open == '{' ? '}' : open == '<' ? '>' : '\'';
          size_t end = p_.find(close, pos_ + 1);
          if (end == std::string_view::npos) return false;
          pos_ = end + 1;
        } else if (c == 'g') {
          if (peek() == '-' || peek() == '+') ++pos_;
          if (!is_digit(peek())) return false;
          while (is_digit(peek())) ++pos_;
        } else {
          return false;
        }
        out = kAnyText;
        nullable = true;
        return true;
      }
      default: break;
    }
    if (c >= '1' && c <= '9') {
      // A back-reference, or in some cases an octal character: ".*" covers both.
      if (exact()) return false;
      while (is_digit(peek())) ++pos_;
      out = kAnyText;
      nullable = true;
      return true;
    }
    char32_t value = 0;
    bool ok = true;
    if (!char_escape(value, ok) || !ok) return false;
    facts = literal_facts(value);
    return literal(value, out);
  }

  bool char_class(std::string& out, LiteralFacts& facts) {
    bool negated = false;
    std::vector<ClassItem> items;
    if (!class_items(negated, items)) return false;
    facts = LiteralFacts::unknown();
    return exact() ? exact_class(negated, items, out) : superset_class(negated, items, out, facts);
  }

  // Reads a class up to and with its "]" (the "[" consumed).
  bool class_items(bool& negated, std::vector<ClassItem>& items) {
    if (peek() == '^') {
      negated = true;
      ++pos_;
    }
    bool first = true;
    for (;;) {
      if (at_end()) return false;
      if (peek() == ']' && !first) {
        ++pos_;
        return true;
      }
      first = false;
      if (starts_with("[:")) {
        size_t close = p_.find(":]", pos_ + 2);
        if (close == std::string_view::npos) return false;
        ClassItem item;
        item.kind = ClassItem::Kind::posix;
        item.name = p_.substr(pos_ + 2, close - pos_ - 2);
        item.complement = item.name.starts_with('^');
        if (item.complement) item.name.remove_prefix(1);
        items.push_back(item);
        pos_ = close + 2;
        continue;
      }
      if (starts_with("[.") || starts_with("[=")) return false;
      ClassItem lo;
      if (!class_member(lo)) return false;
      if (lo.kind == ClassItem::Kind::chars && peek() == '-' && peek(1) != ']' && pos_ + 1 < p_.size()) {
        ++pos_;
        ClassItem hi;
        if (!class_member(hi) || hi.kind != ClassItem::Kind::chars || hi.first < lo.first) return false;
        lo.last = hi.first;
      }
      items.push_back(lo);
    }
  }

  // One member: a character, a backslash class, a property, or nothing ("\E").
  bool class_member(ClassItem& m) {
    if (peek() != '\\') {
      m.kind = ClassItem::Kind::chars;
      m.first = m.last = next_char();
      return true;
    }
    ++pos_;
    if (at_end()) return false;
    char c = peek();
    AsciiSet members;
    bool complement = false;
    if (class_escape(c, members, complement)) {
      ++pos_;
      m.kind = ClassItem::Kind::escape;
      m.letter = c;
      return true;
    }
    if (c == 'p' || c == 'P') {
      ++pos_;
      if (peek() == '{') {
        size_t close = p_.find('}', pos_);
        if (close == std::string_view::npos) return false;
        pos_ = close + 1;
      } else {
        ++pos_;
      }
      m.kind = ClassItem::Kind::property;
      return true;
    }
    if (c == 'E') {
      ++pos_;
      return true;
    }
    m.kind = ClassItem::Kind::chars;
    if (c == 'b') {
      ++pos_;
      m.first = m.last = 0x08;
      return true;
    }
    bool ok = true;
    if (!char_escape(m.first, ok) || !ok) return false;
    m.last = m.first;
    return true;
  }

  bool exact_class(bool negated, const std::vector<ClassItem>& items, std::string& out) const {
    CodePointSet set;
    for (const ClassItem& item : items) {
      switch (item.kind) {
        case ClassItem::Kind::none: break;
        case ClassItem::Kind::chars:
          if (!add_chars(set, item.first, item.last)) return false;
          break;
        case ClassItem::Kind::escape: set.add(escape_set(item.letter)); break;
        case ClassItem::Kind::posix:
        case ClassItem::Kind::property: return false;
      }
    }
    out = set_text(negated ? set.complement() : set);
    return true;
  }

  bool superset_class(bool negated, const std::vector<ClassItem>& items, std::string& out,
                      LiteralFacts& facts) const {
    AsciiSet set;
    bool non_ascii = false;
    bool inexact = false;
    // Non-ASCII members of the class's own, not only case partners of letters.
    bool foreign = false;
    for (const ClassItem& item : items) {
      AsciiSet members;
      bool complement = false;
      switch (item.kind) {
        case ClassItem::Kind::none: break;
        case ClassItem::Kind::chars: {
          const char32_t lo = item.first;
          const char32_t hi = item.last;
          if (lo < 128) add_range(set, static_cast<int>(lo), static_cast<int>(std::min<char32_t>(hi, 127)));
          if (hi >= 128) {
            non_ascii = true;
            foreign = true;
            // Under case folding a non-ASCII character may stand for an ASCII
            // letter (KELVIN SIGN for k, LONG S for s).
            if (caseless_) inexact = true;
          }
          if (caseless_) {
            for (char32_t ch = lo; ch <= std::min<char32_t>(hi, 127); ++ch) {
              if (!is_ascii_letter(ch)) continue;
              set.set(ch | 0x20);
              set.set(ch & ~0x20u);
              non_ascii = true;
            }
          }
          break;
        }
        case ClassItem::Kind::escape:
          class_escape(item.letter, members, complement);
          set |= complement ? ~members : members;
          non_ascii = foreign = true;
          break;
        case ClassItem::Kind::posix:
          if (!posix_class(item.name, members)) return false;
          set |= item.complement ? ~members : members;
          non_ascii = foreign = true;
          break;
        case ClassItem::Kind::property: inexact = true; break;
      }
    }
    out = inexact ? std::string(kAnyChar) : class_text(set, negated, non_ascii);
    facts = negated || inexact || foreign ? LiteralFacts::unknown() : class_facts(set);
    return true;
  }

  // A class of a few ASCII characters, folded to lower case; the non-ASCII
  // characters its letters stand for under case-insensitivity fold to them too.
  static LiteralFacts class_facts(const AsciiSet& set) {
    constexpr size_t kMaxMembers = 4;
    AsciiSet folded;
    for (int c = 0; c < 128; ++c) {
      if (!set.test(static_cast<size_t>(c))) continue;
      folded.set(static_cast<size_t>(c >= 'A' && c <= 'Z' ? c | 0x20 : c));
    }
    if (folded.none() || folded.count() > kMaxMembers) return LiteralFacts::unknown();
    LiteralFacts facts;
    bool first = true;
    for (int c = 0; c < 128; ++c) {
      if (!folded.test(static_cast<size_t>(c))) continue;
      LiteralFacts member = LiteralFacts::text(std::string(1, static_cast<char>(c)));
      facts = first ? std::move(member) : facts.or_else(member);
      first = false;
    }
    return facts;
  }

  std::string_view p_;
  const Target target_;
  size_t pos_ = 0;
  bool caseless_ = false;
  bool dotall_ = false;
  LiteralFacts facts_;
};

}  // namespace

std::optional<std::string> exact_pattern(std::string_view pattern, SubjectKind kind) {
  return Translator(pattern, kind == SubjectKind::ascii ? Target::exact_ascii : Target::exact_utf8).run();
}

std::optional<std::string> superset_pattern(std::string_view pattern) {
  return Translator(pattern, Target::superset).run();
}

LiteralClauses required_literals(std::string_view pattern) {
  Translator translator(pattern, Target::superset);
  if (!translator.run()) return {};
  return translator.facts().clauses();
}

}  // namespace korvath
