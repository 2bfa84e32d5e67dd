/*
 * Rewrites a PCRE2 pattern into a wider RE2 pattern and gathers, in the same pass, facts about the
 * literals its matches contain. A recursive-descent parser walks the pattern once: alternation()
 * reads branches through sequence(), which takes an atom() and its quantifier() at a time, and
 * group() leads back to alternation(). Text and facts travel side by side through these calls,
 * while the position and the case-insensitivity flag are shared state. Constructs that RE2 lacks
 * are widened to the empty string, any character or any text; where that is not attempted, a false
 * return travels up and the whole pattern is given up.
 */
#include "regex/superset_pattern.h"

#include <algorithm>
#include <bitset>
#include <cstdint>

namespace korvath {

namespace {

// The s flag is spelled out so that the dot takes newlines too, whatever options the pattern or
// RE2 has set.
constexpr std::string_view kAnyChar = "(?s:.)";
constexpr std::string_view kAnyText = "(?s:.*)";
// A bare range without brackets: it may only be placed inside a class.
constexpr std::string_view kNonAscii = "\\x{80}-\\x{10FFFF}";
// An explicit empty group rather than no text, so that a repeat written after a dropped anchor or
// assertion still has an operand.
constexpr std::string_view kEmpty = "(?:)";
// Counted repeats keep at most this minimum: x{n,m} becomes x{min(n,k),}, a
// superset that keeps the RE2 program small.
constexpr uint32_t kMaxKeptRepeat = 8;
// Bounds the recursion of alternation() and group(), and with it the stack that a deeply nested
// pattern can use.
constexpr int kMaxNesting = 300;

using AsciiSet = std::bitset<128>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Returns -1 for a non-digit, which includes the '\0' that peek() gives at the end, so digit loops
// stop there by themselves.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_escape(char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // The lowest digit comes first and later ones are put in front: 0x2B gives "B", then "2B". The
  // do-while keeps one digit for zero, "\x{0}".
  do {
    digits.insert(digits.begin(), kDigits[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  return "\\x{" + digits + "}";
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
    // Continues after the run just written; the loop's own increment steps past its last member.
    c = end;
  }
  // A negated class takes in all of non-ASCII already, because only ASCII members are excluded.
  // This is also the wide reading of a class such as "[^é]", whose excluded member is not
  // recorded.
  if (!negated && non_ascii) {
    out += kNonAscii;
    any_member = true;
  }
  // RE2 has no empty brackets. Excluding nothing means any character; containing nothing is
  // written as the complement of all code points, which matches none.
  if (!any_member) return negated ? std::string(kAnyChar) : "[^\\x{0}-\\x{10FFFF}]";
  return out + "]";
}

// The ASCII members of a backslash class letter (d, w, s, h, v in either case);
// upper case means the complement. False for other letters.
bool class_escape(char letter, AsciiSet& set, bool& complement) {
  set.reset();
  complement = letter >= 'A' && letter <= 'Z';
  // Setting bit 0x20 folds the letter to lower case, so 'D' picks the digits too and differs only
  // in complement.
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
    // These four runs are the printable ASCII characters other than space, letters and digits.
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

// Serves for one run(), since the position, case flag and facts are not reset. The reading methods
// move pos_ past what they accept; after a false return pos_ and the outputs may be half-changed,
// so callers give up rather than try another reading, except where char_escape() says otherwise.
class Translator {
 public:
  explicit Translator(std::string_view pattern) : p_(pattern) {}

  std::optional<std::string> run() {
    std::string out;
    // alternation() also stops at a ")" that no group opened: for "a)b" it returns with pos_ at 1,
    // and the length test rejects the pattern.
    if (!alternation(out, facts_, 0) || pos_ != p_.size()) return std::nullopt;
    return out;
  }

  // What the pattern's matches contain; meaningful once run() succeeded.
  const LiteralFacts& facts() const { return facts_; }

 private:
  bool at_end() const { return pos_ >= p_.size(); }
  // Gives '\0' past the end, so comparisons with syntax characters need no bounds check. A NUL
  // byte in the pattern looks the same, hence the separate at_end() tests.
  char peek(size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  bool starts_with(std::string_view s) const { return p_.substr(pos_).starts_with(s); }

  // Decodes one UTF-8 character (an invalid byte stands for itself).
  char32_t next_char() {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(p_[i]); };
    unsigned char b = byte(pos_);
    // The high bits of the first byte give the length: 110 means two bytes, 1110 three, 11110
    // four. E2 82 AC starts with 0x2, becomes 0x82 and ends as 0x20AC.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the pattern is read as a single byte, so the loop below
    // stays in bounds.
    if (pos_ + len > p_.size()) len = 1;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (byte(pos_ + k) & 0x3F);
    pos_ += len;
    return c;
  }

  // Non-ASCII characters are not followed: folding may turn the text's copy
  // of one into an ASCII letter. An ASCII letter, case-insensitive or not,
  // folds to its lower case, as does every character it matches.
  LiteralFacts literal_facts(char32_t c) const {
    if (c >= 0x80) return LiteralFacts::unknown();
    return LiteralFacts::text(std::string(1, static_cast<char>(c)));
  }

  std::string literal(char32_t c) const {
    if (caseless_ && c >= 0x80) return std::string(kAnyChar);
    // Unicode case folding lets KELVIN SIGN match k and LONG S match s, so a case-insensitive
    // letter also admits all of non-ASCII: k becomes "[kK" plus that range and "]".
    if (caseless_ && is_ascii_letter(c)) {
      return "[" + std::string(1, static_cast<char>(c | 0x20)) +
             std::string(1, static_cast<char>(c & ~0x20)) + std::string(kNonAscii) + "]";
    }
    if (is_ascii_alnum(c)) return std::string(1, static_cast<char>(c));
    // Escaping everything but letters and digits keeps a literal from acting as an RE2 operator:
    // "+" from "\+" is written "\x{2B}".
    return hex_escape(c);
  }

  bool alternation(std::string& out, LiteralFacts& facts, int nesting) {
    if (nesting > kMaxNesting) return false;
    bool first = true;
    for (;;) {
      LiteralFacts branch;
      if (!sequence(out, branch, nesting)) return false;
      // A match needs only one branch, so the facts are combined as alternatives. The first branch
      // is taken as it is, because a default-made LiteralFacts would otherwise count as a branch
      // of its own.
      facts = first ? std::move(branch) : facts.or_else(branch);
      first = false;
      if (peek() != '|' || at_end()) return true;
      ++pos_;
      out += '|';
    }
  }

  bool sequence(std::string& out, LiteralFacts& facts, int nesting) {
    // An empty branch, as in "a|", never enters the loop and yields empty text, which is valid.
    LiteralSequence parts;
    while (!at_end() && peek() != '|' && peek() != ')') {
      std::string item;
      bool quantifiable = false;
      LiteralFacts item_facts;
      if (!atom(item, quantifiable, item_facts, nesting)) return false;
      std::string repeat;
      if (!quantifier(repeat)) return false;
      if (!repeat.empty()) {
        // Covers a quantifier after an option setting, a comment or a quoted run, where no single
        // item just written could take it.
        if (!quantifiable) return false;
        // The group makes the repeat bind the whole item, which may be several characters long in
        // RE2 text even when it was one in the pattern.
        out += "(?:" + item + ")" + repeat;
        item_facts = repeated_facts(item_facts, repeat);
      } else {
        out += item;
      }
      parts.append(item_facts);
    }
    facts = std::move(parts).finish();
    return true;
  }

  // The facts of an item under a quantifier as quantifier() wrote it: "*",
  // "+", "?" or "{n,}".
  static LiteralFacts repeated_facts(const LiteralFacts& item, std::string_view repeat) {
    // Only whether the item may be missing counts for the minimum: "{8,}" and "{1,}" both pass 1
    // like "+", while "{0,}" passes 0 like "*".
    if (repeat == "?") return item.repeated(0, true);
    if (repeat == "*" || repeat.starts_with("{0,")) return item.repeated(0, false);
    return item.repeated(1, false);
  }

  // A quantifier after an atom, as RE2 text ("" when none). Laziness and
  // possessiveness do not change whether a text matches somewhere, so they go.
  bool quantifier(std::string& repeat) {
    char c = peek();
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      repeat = std::string(1, c);
    } else if (c == '{') {
      uint32_t min = 0;
      size_t length = 0;
      switch (counted_repeat(min, length)) {
        // Nothing is consumed and repeat stays empty; the next atom() call then reads the brace as
        // a character.
        case Brace::Literal: return true;
        case Brace::Unsure: return false;
        case Brace::Repeat: break;
      }
      pos_ += length;
      // The upper bound is dropped: "a{12,20}" turns into "(?:a){8,}" and "a{0,3}" into
      // "(?:a){0,}".
      repeat = "{" + std::to_string(std::min(min, kMaxKeptRepeat)) + ",}";
    } else {
      return true;
    }
    if (peek() == '?' || peek() == '+') ++pos_;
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
    // Reads ten digits at most, which fit 64 bits. An eleventh is neither "," nor "}", so such a
    // count ends up as Unsure instead of wrapping around.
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
      // The maximum is read only to step over it, as the translation has no upper bound.
      digits(hi);
    }
    if (strict && i < p_.size() && p_[i] == '}') {
      // Clamped before narrowing, since ten digits can exceed 32 bits.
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
    // Reached when the braces hold just digits, commas and blanks, or nothing: "{,3}" and "{ 2 }"
    // end here, "{x}" has already been taken as literal.
    return Brace::Unsure;
  }

  bool brace_is_repeat() const {
    uint32_t min = 0;
    size_t length = 0;
    // Unsure counts as a repeat here, so a doubtful brace makes the caller give up instead of
    // taking it for text.
    return counted_repeat(min, length) != Brace::Literal;
  }

  bool atom(std::string& out, bool& quantifiable, LiteralFacts& facts, int nesting) {
    char c = peek();
    switch (c) {
      case '(': return group(out, quantifiable, facts, nesting);
      case '[':
        ++pos_;
        quantifiable = true;
        return char_class(out, facts);
      case '.':
        ++pos_;
        quantifiable = true;
        out = kAnyChar;
        facts = LiteralFacts::unknown();
        return true;
      case '^':
      case '$':
        ++pos_;
        quantifiable = true;
        // Dropping an anchor can only let more texts match, and it spares the translation from
        // following multi-line mode.
        out = kEmpty;
        facts = LiteralFacts::empty();
        return true;
      case '\\': return escape(out, quantifiable, facts);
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
    out = literal(value);
    facts = literal_facts(value);
    return true;
  }

  bool group(std::string& out, bool& quantifiable, LiteralFacts& facts, int nesting) {
    ++pos_;  // (
    // Saved before the options are read, because "(?i:" changes the flag ahead of the group's
    // body.
    bool saved_caseless = caseless_;
    bool assertion = false;
    bool positive = false;
    facts = LiteralFacts::empty();
    if (peek() == '*') return false;
    if (peek() == '?') {
      ++pos_;
      char kind = peek();
      if (kind == '#') {
        size_t close = p_.find(')', pos_);
        if (close == std::string_view::npos) return false;
        pos_ = close + 1;
        quantifiable = false;
        return true;
      }
      if (kind == 'C') {
        ++pos_;
        while (is_digit(peek())) ++pos_;
        if (peek() != ')') return false;
        ++pos_;
        quantifiable = false;
        return true;
      }
      if (kind == '*' || starts_with("<*")) return false;  // non-atomic assertions
      // Branch reset only changes capture numbers, which do not matter here, and an atomic group
      // only forbids backtracking, so a plain group covers both.
      if (kind == ':' || kind == '|' || kind == '>') {
        ++pos_;
      } else if (kind == '=' || kind == '!') {
        ++pos_;
        assertion = true;
        positive = kind == '=';
      } else if (starts_with("<=") || starts_with("<!")) {
        positive = starts_with("<=");
        pos_ += 2;
        assertion = true;
      } else if (kind == '<' || kind == '\'' || starts_with("P<")) {
        if (kind == 'P') ++pos_;
        char close = peek() == '<' ? '>' : '\'';
        // The search starts after the opening mark, as with quotes the opening and closing marks
        // are the same character.
        size_t end = p_.find(close, pos_ + 1);
        if (end == std::string_view::npos) return false;
        pos_ = end + 1;
      } else if (starts_with("P=")) {
        size_t end = p_.find(')', pos_);
        if (end == std::string_view::npos) return false;
        pos_ = end + 1;
        quantifiable = true;
        out = kAnyText;
        facts = LiteralFacts::unknown();
        return true;
      } else {
        // Option letters: "(?i)" changes the rest of the enclosing group,
        // "(?i:...)" only its own.
        bool on = true;
        // Worked out in a local and stored once the closing ")" or ":" is seen. In "(?s-i)" the
        // minus turns on to false, so i clears it; in "(?^i)" the caret clears it and i sets it
        // again.
        bool caseless = caseless_;
        while (!at_end() && peek() != ')' && peek() != ':') {
          char option = p_[pos_++];
          if (option == '-') {
            on = false;
          } else if (option == '^') {
            caseless = false;
          } else if (option == 'i') {
            // The letters ignored below concern anchors, dots, captures or greediness, which the
            // translation has already widened or dropped. Others, such as x, which changes how
            // whitespace is read, give the pattern up.
            caseless = on;
          } else if (option != 'm' && option != 's' && option != 'n' && option != 'U' &&
                     option != 'J') {
            return false;
          }
        }
        if (at_end()) return false;
        if (p_[pos_++] == ')') {
          // Not restored on this path, so it lasts until the enclosing group ends: in "(a(?i)b)c"
          // only b ignores case.
          caseless_ = caseless;
          quantifiable = false;
          return true;
        }
        caseless_ = caseless;
      }
    }
    std::string inner;
    LiteralFacts inner_facts;
    if (!alternation(inner, inner_facts, nesting + 1) || peek() != ')') return false;
    ++pos_;
    caseless_ = saved_caseless;
    quantifiable = true;
    // The body of an assertion is still parsed, to find its closing parenthesis and its facts, but
    // its text is dropped: "foo(?=bar)" searches for "foo" alone.
    out = assertion ? std::string(kEmpty) : "(?:" + inner + ")";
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
          // Testing before each multiplication keeps value below 32 bits however many digits
          // follow; the return after the loop rejects a last digit that went too far.
          if (h < 0 || value > 0x10FFFF) return false;
          value = value * 16 + static_cast<char32_t>(h);
        }
        pos_ = close + 1;
        return value <= 0x10FFFF;
      }
      // Takes two digits at most and may take none: "\x414" is "A" followed by "4", and a bare
      // "\x" is character zero.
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
    // Two results are needed: true with ok false means the escape was recognised but is malformed,
    // so callers must test both.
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
        // Flipping bit 0x40 maps a letter to its control character: "\cA" and, after the
        // upper-casing above, "\ca" give 0x41 ^ 0x40 = 1.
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
    // An escaped punctuation mark or non-ASCII character stands for itself. A letter or digit not
    // handled above has some other meaning and is refused.
    if (static_cast<unsigned char>(c) >= 0x80 || (!is_ascii_alnum(static_cast<char32_t>(c)) && !at_end())) {
      value = next_char();
      return true;
    }
    return false;
  }

  bool escape(std::string& out, bool& quantifiable, LiteralFacts& facts) {
    ++pos_;  // backslash
    if (at_end()) return false;
    quantifiable = true;
    // The default for the branches below; those that know more, such as a literal or an anchor,
    // overwrite it.
    facts = LiteralFacts::unknown();
    char c = peek();
    AsciiSet set;
    bool complement = false;
    if (class_escape(c, set, complement)) {
      ++pos_;
      // Unicode classes have members beyond ASCII, so all of non-ASCII is let in: "\d" is the ten
      // digits plus that range, "\D" everything but the ten.
      out = class_text(set, complement, true);
      return true;
    }
    switch (c) {
      // Conditions on a position are dropped like anchors, and "\K" only moves the reported start
      // of the match.
      case 'b': case 'B': case 'A': case 'z': case 'Z': case 'G': case 'K':
        ++pos_;
        out = kEmpty;
        facts = LiteralFacts::empty();
        return true;
      case 'R':
        ++pos_;
        out = "(?:\\x{D}\\x{A}|[\\x{A}-\\x{D}" + std::string(kNonAscii) + "])";
        return true;
      case 'X':
        ++pos_;
        out = "(?s:.+)";
        return true;
      case 'N':
        ++pos_;
        if (peek() == '{') return false;
        out = kAnyChar;
        return true;
      case 'p':
      case 'P':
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
        // Without a closing "\E" the quotation runs to the end of the pattern.
        std::string_view quoted = p_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
        size_t stop = pos_ + quoted.size();
        std::string text;
        LiteralSequence parts;
        while (pos_ < stop) {
          const char32_t value = next_char();
          text += literal(value);
          parts.append(literal_facts(value));
        }
        facts = std::move(parts).finish();
        pos_ = end == std::string_view::npos ? p_.size() : end + 2;
        // The quoted text is a sequence; a quantifier after it binds its last
        // character only, so it is not offered for quantifying.
        out = text.empty() ? std::string(kEmpty) : "(?:" + text + ")";
        quantifiable = false;
        return true;
      }
      case 'E':
        ++pos_;
        quantifiable = false;
        facts = LiteralFacts::empty();
        return true;
      case 'g':
      case 'k': {
        ++pos_;
        char open = peek();
        // A subroutine call runs the group's pattern again rather than repeating its text, and is
        // not translated.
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
        return true;
      }
      default: break;
    }
    if (c >= '1' && c <= '9') {
      // A back-reference, or in some cases an octal character: ".*" covers both.
      while (is_digit(peek())) ++pos_;
      out = kAnyText;
      return true;
    }
    char32_t value = 0;
    bool ok = true;
    if (!char_escape(value, ok) || !ok) return false;
    out = literal(value);
    facts = literal_facts(value);
    return true;
  }

  // A class member that is one character, or a backslash class. Returns false
  // when malformed or not translatable.
  struct Member {
    bool single = false;
    char32_t value = 0;
  };

  bool char_class(std::string& out, LiteralFacts& facts) {
    bool negated = false;
    if (peek() == '^') {
      negated = true;
      ++pos_;
    }
    AsciiSet set;
    bool non_ascii = false;
    // Set when the ASCII members are not known exactly. Such a class cannot be listed or
    // complemented, so it becomes any character.
    bool inexact = false;
    // Non-ASCII members of the class's own, not only case partners of letters.
    bool foreign = false;
    bool first = true;

    auto add_char = [&](char32_t lo, char32_t hi) {
      if (lo < 128) add_range(set, static_cast<int>(lo), static_cast<int>(std::min<char32_t>(hi, 127)));
      if (hi >= 128) {
        non_ascii = true;
        foreign = true;
        // Under case folding a non-ASCII character may stand for an ASCII letter
        // (KELVIN SIGN for k, LONG S for s).
        if (caseless_) inexact = true;
      }
      if (caseless_) {
        // Adds both cases of each letter in the range and lets in the non-ASCII partners, but
        // leaves foreign alone: "(?i)[ab]" can still give the facts a or b.
        for (char32_t ch = lo; ch <= std::min<char32_t>(hi, 127); ++ch) {
          if (!is_ascii_letter(ch)) continue;
          set.set(ch | 0x20);
          set.set(ch & ~0x20u);
          non_ascii = true;
        }
      }
    };

    for (;;) {
      if (at_end()) return false;
      // A "]" in first place is a member, also after "^": "[]a]" holds "]" and "a".
      if (peek() == ']' && !first) {
        ++pos_;
        break;
      }
      first = false;
      if (starts_with("[:")) {
        size_t close = p_.find(":]", pos_ + 2);
        if (close == std::string_view::npos) return false;
        std::string_view name = p_.substr(pos_ + 2, close - pos_ - 2);
        bool complement = name.starts_with('^');
        if (complement) name.remove_prefix(1);
        AsciiSet members;
        if (!posix_class(name, members)) return false;
        set |= complement ? ~members : members;
        non_ascii = true;
        foreign = true;
        pos_ = close + 2;
        continue;
      }
      if (starts_with("[.") || starts_with("[=")) return false;
      Member lo;
      bool escape_non_ascii = false;
      if (!class_member(lo, set, escape_non_ascii, inexact)) return false;
      if (escape_non_ascii) non_ascii = foreign = true;
      // A backslash class has put its members into set already and cannot begin a range: in
      // "[\d-x]" the hyphen is then read as a character of its own.
      if (!lo.single) continue;
      // A hyphen just before "]" is literal, as in "[a-]".
      if (peek() == '-' && peek(1) != ']' && pos_ + 1 < p_.size()) {
        ++pos_;
        Member hi;
        AsciiSet ignored;
        bool ignored_non_ascii = false;
        bool ignored_inexact = false;
        // The end of a range must be one character not below its start; "[a-\d]" and "[z-a]" give
        // the pattern up.
        if (!class_member(hi, ignored, ignored_non_ascii, ignored_inexact) || !hi.single ||
            hi.value < lo.value) {
          return false;
        }
        add_char(lo.value, hi.value);
      } else {
        add_char(lo.value, lo.value);
      }
    }
    out = inexact ? std::string(kAnyChar) : class_text(set, negated, non_ascii);
    // Facts from the set hold only if each character the class can match is one of its ASCII
    // members or a case partner of one.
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
    // Counted after folding, so "(?i)[ab]" has two members, not four. "[0-9]" has ten and says
    // nothing useful about the text.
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

  bool class_member(Member& m, AsciiSet& set, bool& non_ascii, bool& inexact) {
    if (peek() != '\\') {
      m.single = true;
      m.value = next_char();
      return true;
    }
    ++pos_;
    if (at_end()) return false;
    char c = peek();
    AsciiSet members;
    bool complement = false;
    if (class_escape(c, members, complement)) {
      ++pos_;
      // Complemented within ASCII only; the non-ASCII part is reported through non_ascii.
      set |= complement ? ~members : members;
      non_ascii = true;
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
      inexact = true;
      return true;
    }
    if (c == 'E') {
      ++pos_;
      // Accepted without adding a member: single stays false, so the caller moves on.
      return true;
    }
    if (c == 'b') {
      // Inside a class this is the backspace character, not a word boundary.
      ++pos_;
      m.single = true;
      m.value = 0x08;
      return true;
    }
    bool ok = true;
    if (!char_escape(m.value, ok) || !ok) return false;
    m.single = true;
    return true;
  }

  std::string_view p_;
  size_t pos_ = 0;
  bool caseless_ = false;
  LiteralFacts facts_;
};

}  // namespace

// A result is nullopt for a pattern that is malformed or uses a construct the parser does not take
// on. RE2 may still refuse a returned translation, for example as too large.
std::optional<std::string> superset_pattern(std::string_view pattern) {
  return Translator(pattern).run();
}

LiteralClauses required_literals(std::string_view pattern) {
  Translator translator(pattern);
  // A failed run can leave facts of only part of the pattern: "foo|*bar" stops with those of "foo"
  // alone. No clauses are returned then, as they would demand too much of a text.
  if (!translator.run()) return {};
  return translator.facts().clauses();
}

}  // namespace korvath
