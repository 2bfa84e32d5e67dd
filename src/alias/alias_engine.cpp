/*
 * Turns a command into the commands the alias rules make of it. set_aliases prepares the rules,
 * expand_alias_once applies the first enabled one that matches, and expand_aliases repeats this on
 * the pieces until the text stops changing or a limit is hit. Plain aliases fill their
 * placeholders through substitute, which hands "${...}" to brace_value; brace_value calls back for
 * the branches of a conditional. Regex aliases take their values from the match instead. Keywords,
 * words and rest are views into the caller's text, which must stay alive until the result string
 * is built.
 */
#include "alias/alias_engine.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/split_commands.h"
#include "base/utf8.h"
#include "regex/capture_refs.h"

namespace korvath {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// ASCII digits, optionally after one "+", fitting 64 bits unsigned.
std::optional<uint64_t> parse_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number too large for 64 bits, such as 18446744073709551616, is reported by from_chars as out
  // of range and counts as no number.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Runs of characters other than white space.
std::vector<std::string_view> words_of(std::optional<std::string_view> rest) {
  std::vector<std::string_view> words;
  if (!rest) return words;
  std::string_view text = *rest;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    // Decodes a whole character at a time, so white space of several bytes also separates words.
    // start is npos between words and the word's first byte inside one.
    const Utf8Char c = decode_utf8_at(text, i);
    const size_t len = c.length;
    const bool white = is_white_space(c.code_point);
    if (white && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  // A last word that runs to the end of the text has no white space after it to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// Positions count from 1 and last is included. Nothing is checked here: the caller must ensure
// that first is at least 1 and last at most words.size().
std::string join_words(const std::vector<std::string_view>& words, size_t first, size_t last) {
  std::string out;
  for (size_t n = first; n <= last; ++n) {
    if (n > first) out += ' ';
    out += words[n - 1];
  }
  return out;
}

// What the player typed, as placeholders see it. Words are numbered from 1, and a number outside
// the list gives an empty view instead of an error.
struct Arguments {
  std::string_view keyword;
  std::optional<std::string_view> rest;
  std::vector<std::string_view> words;

  std::string_view trimmed_rest() const { return rest ? trim_white_space(*rest) : std::string_view(); }
  bool has_word(uint64_t n) const { return n >= 1 && n <= words.size(); }
  std::string_view word(uint64_t n) const { return has_word(n) ? words[n - 1] : std::string_view(); }
};

std::string substitute(const Arguments& args, std::string_view expansion);

// The value of a "${...}" placeholder from its inner text.
std::string brace_value(const Arguments& args, std::string_view inner) {
  // With one word typed, "if2:hit $2:flee" has no word 2 and gives "flee". The first colon after
  // the number splits the branches, so only the second branch may contain colons. A branch can't
  // hold a "}", since the first one ended the placeholder, so the recursion goes no deeper than
  // one level. Malformed text starting with "if" gives nothing.
  if (inner.starts_with("if")) {
    std::string_view body = inner.substr(2);
    size_t digits = 0;
    while (digits < body.size() && is_digit(body[digits])) ++digits;
    if (digits == 0 || digits >= body.size() || body[digits] != ':') return {};
    std::optional<uint64_t> n = parse_number(body.substr(0, digits));
    if (!n) return {};
    std::string_view choices = body.substr(digits + 1);
    size_t colon = choices.find(':');
    std::string_view when_present = choices.substr(0, colon);
    std::optional<std::string_view> when_absent;
    if (colon != std::string_view::npos) when_absent = choices.substr(colon + 1);
    if (args.has_word(*n)) return substitute(args, when_present);
    return when_absent ? substitute(args, *when_absent) : std::string();
  }
  if (inner.starts_with("*:")) {
    std::string_view rest = args.trimmed_rest();
    // The default after "*:" is inserted as written, without replacing placeholders in it.
    return std::string(rest.empty() ? inner.substr(2) : rest);
  }
  if (inner == "*") return std::string(args.trimmed_rest());
  if (size_t dash = inner.find('-'); dash != std::string_view::npos) {
    // A range, clipped to the words present: with the words a b c, "2-3" and "2-9" give "b c", and
    // so does "2-", because an end that is no number means the last word. "3-2" gives nothing.
    // When the text before the dash is no number, as in "1:a-b", control falls through to the
    // default form below.
    if (std::optional<uint64_t> first = parse_number(inner.substr(0, dash))) {
      uint64_t count = args.words.size();
      if (*first == 0 || *first > count) return {};
      std::optional<uint64_t> last = parse_number(inner.substr(dash + 1));
      uint64_t end = last ? std::min(*last, count) : count;
      if (last && *last < *first) return {};
      return join_words(args.words, *first, end);
    }
  }
  if (size_t colon = inner.find(':'); colon != std::string_view::npos) {
    if (std::optional<uint64_t> n = parse_number(inner.substr(0, colon))) {
      return std::string(args.has_word(*n) ? args.word(*n) : inner.substr(colon + 1));
    }
  }
  if (std::optional<uint64_t> n = parse_number(inner)) return std::string(args.word(*n));
  return {};
}

// Makes a single pass over the expansion and never scans inserted values again, so a "$" typed by
// the player stays plain text.
std::string substitute(const Arguments& args, std::string_view expansion) {
  std::string out;
  size_t i = 0;
  while (i < expansion.size()) {
    char c = expansion[i];
    if (c != '$') {
      out += c;
      ++i;
      continue;
    }
    char next = i + 1 < expansion.size() ? expansion[i + 1] : '\0';
    if (next == '$' && i + 1 < expansion.size()) {
      out += '$';
      i += 2;
    } else if (next == '*') {
      out += args.trimmed_rest();
      i += 2;
      // The closing "$" is optional but is consumed when present, so two adjacent placeholders
      // need both signs: "$1$$2$".
      if (i < expansion.size() && expansion[i] == '$') ++i;
    } else if (is_digit(next)) {
      size_t start = i + 1;
      size_t end = start + 1;
      // Takes at most two digits, so "$123" is word 12 followed by "3". One or two digits always
      // parse, which is why the result below is dereferenced unchecked.
      if (end < expansion.size() && is_digit(expansion[end])) ++end;
      uint64_t n = *parse_number(expansion.substr(start, end - start));
      out += n == 0 ? args.keyword : args.word(n);
      i = end;
      if (i < expansion.size() && expansion[i] == '$') ++i;
    } else if (next == '{' && expansion.find('}', i + 2) != std::string_view::npos) {
      size_t close = expansion.find('}', i + 2);
      out += brace_value(args, expansion.substr(i + 2, close - i - 2));
      i = close + 1;
    } else {
      // A "$" that starts no placeholder, such as one at the very end or before an unclosed "{",
      // is kept as text.
      out += '$';
      ++i;
    }
  }
  return out;
}

// True when the expansion holds a placeholder ("$$" pairs are skipped).
bool has_placeholder(std::string_view expansion) {
  for (size_t i = 0; i + 1 < expansion.size(); ++i) {
    if (expansion[i] != '$') continue;
    char next = expansion[i + 1];
    if (next == '$') {
      ++i;
    } else if (is_digit(next) || next == '*' || next == '{') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string substitute_alias_args(std::string_view keyword, std::optional<std::string_view> rest,
                                  std::string_view expansion) {
  return substitute(Arguments{keyword, rest, words_of(rest)}, expansion);
}

void AliasEngine::set_aliases(std::vector<Alias> aliases) {
  std::vector<std::optional<Regex>> patterns;
  patterns.reserve(aliases.size());
  for (const Alias& a : aliases) {
    // Plain aliases and patterns that fail to compile get an empty slot too, so that index i means
    // the same alias in both lists.
    patterns.push_back(a.is_regex ? Regex::compile(a.pattern) : std::nullopt);
  }
  // Both lists are replaced only after the loop, which still reads aliases; moving it earlier
  // would leave nothing to compile.
  patterns_ = std::move(patterns);
  aliases_ = std::move(aliases);
}

std::string AliasEngine::expand_alias_once(std::string_view command) const {
  std::string_view trimmed = trim_white_space(command);
  if (trimmed.empty()) return std::string(command);
  // The keyword ends at the first space character only, while the numbered words split at any
  // white space. A tab after the keyword therefore stays part of it.
  size_t space = trimmed.find(' ');
  std::string_view keyword = trimmed.substr(0, space);
  std::optional<std::string_view> rest;
  if (space != std::string_view::npos) rest = trimmed.substr(space + 1);

  for (size_t i = 0; i < aliases_.size(); ++i) {
    const Alias& alias = aliases_[i];
    if (!alias.enabled) continue;
    if (alias.is_regex) {
      Match m;
      // Regex aliases are tried on the whole trimmed command, not just on its keyword.
      if (!patterns_[i] || !patterns_[i]->search(trimmed, &m)) continue;
      return expand_capture_refs(alias.expansion, m);
    }
    if (!equal_ignoring_ascii_case(keyword, alias.pattern)) continue;
    if (has_placeholder(alias.expansion)) return substitute_alias_args(keyword, rest, alias.expansion);
    // Without placeholders the arguments are appended: an alias "k" for "kill" turns "k orc" into
    // "kill orc".
    if (!rest) return alias.expansion;
    return alias.expansion + " " + std::string(*rest);
  }
  // Hands back the untrimmed command, because callers compare the result with their input to learn
  // whether an alias applied.
  return std::string(command);
}

void AliasEngine::expand_aliases(std::string_view command, int depth, bool& loop,
                                 std::vector<std::string>& results) const {
  // results is shared by the whole recursion, so this limit counts all commands together,
  // including those the caller had already put there. A command over the limit is dropped, whereas
  // one at the depth limit is kept unexpanded.
  if (results.size() >= kMaxAliasCommands) {
    loop = true;
    return;
  }
  if (depth >= kMaxAliasDepth) {
    loop = true;
    results.emplace_back(command);
    return;
  }
  std::string expanded = expand_alias_once(command);
  // An alias whose result equals its input also ends here, without being flagged as a loop.
  if (expanded == command) {
    results.emplace_back(command);
    return;
  }
  // Each piece is expanded completely before the next, which keeps the commands in the order they
  // must be sent.
  for (const std::string& piece : split_commands(expanded)) {
    if (results.size() >= kMaxAliasCommands) {
      loop = true;
      return;
    }
    expand_aliases(piece, depth + 1, loop, results);
  }
}

std::vector<std::string> preview_alias(const Alias& alias, std::string_view input) {
  // A throwaway engine holding just this alias applies the same matching rules as the live one, so
  // a disabled alias leaves the input's pieces unchanged.
  AliasEngine engine;
  engine.set_aliases({alias});
  std::vector<std::string> out;
  for (const std::string& piece : split_commands(input)) {
    std::string expanded = engine.expand_alias_once(piece);
    if (expanded == piece) {
      out.push_back(piece);
      continue;
    }
    for (std::string& command : split_commands(expanded)) out.push_back(std::move(command));
  }
  return out;
}

std::string alias_loop_notice(std::string_view piece) {
  return "[alias] stopped expanding \"" + std::string(piece) +
         "\" \xe2\x80\x94 too deep (possible alias loop).";
}

}  // namespace korvath
