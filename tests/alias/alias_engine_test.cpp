/*
 * Checks how alias rules turn a typed command into others, from one match up to repeated expansion
 * and the preview_alias command. Small helpers build rules and an engine around them. The table
 * tests call expand_alias_once, the later ones split a line first and pass each piece to
 * expand_aliases, and the fixture sends JSON arguments through a Dispatcher. Results are compared
 * as exact text, so a change in spacing fails as surely as a wrong word.
 */
#include "alias/alias_engine.h"

#include <gtest/gtest.h>

#include "app/alias_commands.h"
#include "app/dispatcher.h"
#include "base/split_commands.h"
#include "json/reader.h"

namespace korvath {
namespace {

using Commands = std::vector<std::string>;

// Each call draws a new random id, so two rules share an id only where a test copies it by hand.
Alias plain(std::string keyword, std::string expansion) {
  Alias a;
  a.id = Uuid::random_v4();
  // Copied before the next line moves the keyword away; in the other order the name would be read
  // from a moved-from string.
  a.name = keyword;
  a.pattern = std::move(keyword);
  a.expansion = std::move(expansion);
  return a;
}

// Built on plain(), so the name holds the pattern text here too and only is_regex differs.
Alias regex(std::string pattern, std::string expansion) {
  Alias a = plain(std::move(pattern), std::move(expansion));
  a.is_regex = true;
  return a;
}

AliasEngine engine_of(std::vector<Alias> aliases) {
  AliasEngine e;
  e.set_aliases(std::move(aliases));
  return e;
}

// One table row. For a command that no rule matches, the result is the command itself, blanks
// included.
struct Case {
  std::string expansion;
  std::string command;
  std::string result;
};

// Every row gets a fresh engine with a single rule, so no row can influence another. The trace
// names the row, since all failures point at the same line.
void run_plain_table(const std::string& keyword, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("expansion \"" + c.expansion + "\", command \"" + c.command + "\"");
    EXPECT_EQ(engine_of({plain(keyword, c.expansion)}).expand_alias_once(c.command), c.result);
  }
}

// The command is trimmed, its keyword ends at the first space, and the rest is appended because
// this expansion has no placeholder. So "kb   orc  " loses the two blanks at its end but keeps the
// three in the middle.
TEST(AliasEngine, PlainKeywordMatching) {
  run_plain_table("kb", {
      {"kill bandits", "kb", "kill bandits"},
      {"kill bandits", "KB", "kill bandits"},
      {"kill bandits", "  kb  ", "kill bandits"},
      {"kill bandits", "kb orc", "kill bandits orc"},
      {"kill bandits", "kb   orc  ", "kill bandits   orc"},  // the rest keeps its own spaces
      {"kill bandits", "kbx", "kbx"},
      {"kill bandits", "kb\torc", "kb\torc"},  // only a space ends the keyword
      {"kill bandits", "  ", "  "},
      {"kill bandits", "x kb", "x kb"},
  });
  // Only ASCII letters fold: a non-ASCII keyword must be typed exactly.
  run_plain_table("\xc3\xa9p\xc3\xa9", {
      {"wield sword", "\xc3\xa9P\xc3\xa9", "wield sword"},
      {"wield sword", "\xc3\x89p\xc3\xa9", "\xc3\x89p\xc3\xa9"},
  });
  // An empty keyword matches no command. A keyword with a space cannot match either: the word
  // taken from "k b" is "k", which is not "k b".
  EXPECT_EQ(engine_of({plain("", "x")}).expand_alias_once("look"), "look");
  EXPECT_EQ(engine_of({plain("k b", "x")}).expand_alias_once("k b"), "k b");
}

// Arguments count from 1 and are split at runs of spaces; $0 is the keyword as typed, hence "K".
// One recognised placeholder is enough to stop the rest being appended, and a missing argument
// becomes empty text. At most two digits are read, so "$123" is argument 12 followed by a literal
// 3. The closing "$" of "$1$" is swallowed, while the one after "${1}" stays.
TEST(AliasEngine, PlaceholderForms) {
  // In braces, a range joins its arguments with single spaces: "k a  b c" with ${2-} gives "b c".
  // An end that is no number or lies past the last argument means "up to the last", whereas a
  // start of 0 or a reversed range gives nothing. ${ifN:then:else} splits at the first two colons
  // only, so "${if1:a:b:c}" without arguments yields "b:c".
  run_plain_table("k", {
      {"backstab $1$", "k beggar", "backstab beggar"},
      {"put $*$ in pack", "k gold coins", "put gold coins in pack"},
      {"put $* in pack", "k   gold   coins  ", "put gold   coins in pack"},
      {"give $1$ to $2$", "k sword", "give sword to "},
      {"[$1|$2|$3]", "k   a   b  ", "[a|b|]"},
      {"[$0]", "K x", "[K]"},
      {"[$00]", "K x", "[K]"},
      {"[${0}]", "K x", "[]"},
      {"[$123]", "k 1 2 3 4 5 6 7 8 9 10 11 twelve", "[twelve3]"},
      {"[$99]", "k a", "[]"},
      {"[$1$$]", "k a", "[a$]"},
      {"[${1}$]", "k a", "[a$]"},
      {"$$ and $1", "k a", "$ and a"},
      {"cost $$", "k a", "cost $$ a"},  // no placeholder: "$$" stays, the rest is appended
      {"[$x$]$1", "k a", "[$x$]a"},
      {"end $1 $", "k a", "end a $"},
      {"[${*}]", "k  a b ", "[a b]"},
      {"[${*:nobody}]", "k", "[nobody]"},
      {"[${*:nobody}]", "k bob", "[bob]"},
      {"[$*]", "k", "[]"},
      {"perform major shield on ${1:me}", "k", "perform major shield on me"},
      {"perform major shield on ${1:me}", "k bob", "perform major shield on bob"},
      {"[${2:a-b}]", "k x", "[a-b]"},
      {"[${2-3}]", "k a b c d", "[b c]"},
      {"[${2-}]", "k a  b c", "[b c]"},
      {"[${2-x}]", "k a b c", "[b c]"},
      {"[${2-9}]", "k a b c", "[b c]"},
      {"[${+2-+2}]", "k a b c", "[b]"},
      {"[${0-2}]", "k a b c", "[]"},
      {"[${4-5}]", "k a b c", "[]"},
      {"[${3-2}]", "k a b c", "[]"},
      {"[${2}]", "k a b", "[b]"},
      {"[${3}]", "k a b", "[]"},
      {"[${x}]", "k a", "[]"},
      {"[${}]", "k a", "[]"},
      {"[${1]", "k a", "[${1]"},  // no closing brace: a plain "$"
      {"[${1}{]", "k a", "[a{]"},
      {"${if1:cast heal $1:#echo heal whom?}", "k", "#echo heal whom?"},
      {"${if1:cast heal $1:#echo heal whom?}", "k bob", "cast heal bob"},
      {"[${if2:two}]", "k a", "[]"},
      {"[${if1:a:b:c}]", "k", "[b:c]"},
      {"[${if0:a:b}]", "k x", "[b]"},
      {"[${if:a:b}]", "k x", "[]"},
      {"[${if1a:b}]", "k x", "[]"},
      {"[${if99999999999999999999:a:b}]", "k x", "[]"},
      {"[${if1:${1:d}}]", "k", "[d}]"},  // the brace ends at the first "}"
  });
}

// Regex rules know fewer references: $ with digits is a group and $0 and $* are the whole match,
// while "$$", "${1}" and a closing "$" stay as text. The expansion replaces the whole command,
// even when the pattern matches only part of it, as "ring" does in "wear ring now". Matching is
// case sensitive unless the pattern says otherwise, and a blank command is returned before even an
// empty pattern can match.
TEST(AliasEngine, RegexSubstitution) {
  struct RegexCase {
    std::string pattern;
    std::string expansion;
    std::string command;
    std::string result;
  };
  const RegexCase cases[] = {
      {"^l (\\w+)$", "look at $1 in pack", "l ring", "look at ring in pack"},
      {"^l (\\w+)$", "look at $1 in pack", "  l ring  ", "look at ring in pack"},
      {"^l (\\w+)$", "look at $1 in pack", "L ring", "L ring"},
      {"^l (\\w+)$", "[$1][$2][$12][$1$][$$][${1}]", "l ring", "[ring][][][ring$][$$][${1}]"},
      {"ring", "<$0|$*>", "wear ring now", "<ring|ring>"},
      {"(a)|(b)", "[$1][$2]", "b", "[][b]"},
      {"(?<who>\\w+) waves", "wave at $1", "Bob waves", "wave at Bob"},
      {"(?i)^HELLO$", "wave", "hello", "wave"},
      {"", "x", "look", "x"},
      {"", "x", "   ", "   "},
      {"^(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)$", "$12$11$1", "abcdefghijkl", "lka"},
      // What the command holds is put in as it stands, never read for references.
      {"^say (.*)$", "say [$1] [$0]", "say $0$0$*", "say [$0$0$*] [say $0$0$*]"},
      {"^x (.)(.*)$", "$1$2", "x $1", "$1"},
  };
  for (const RegexCase& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.expansion + " / " + c.command);
    EXPECT_EQ(engine_of({regex(c.pattern, c.expansion)}).expand_alias_once(c.command), c.result);
  }
}

TEST(AliasEngine, ListOrderDisabledAndInvalidRules) {
  Alias off = plain("kb", "disabled");
  off.enabled = false;
  Alias late = plain("kb", "second");
  // Would come first if the engine sorted by sort_order. It walks the list as given, so "first"
  // wins after the broken and the disabled rule are passed over.
  late.sort_order = -100;
  AliasEngine e = engine_of({regex("(", "broken"), off, plain("KB", "first"), late});
  EXPECT_EQ(e.expand_alias_once("kb"), "first");

  Alias off_regex = regex("^x", "disabled");
  off_regex.enabled = false;
  EXPECT_EQ(engine_of({off_regex}).expand_alias_once("x"), "x");
}

// The ids are equal on purpose: compiled patterns looked up by id would mix the rules up. The
// broken rule sits in the middle because a list that merely dropped it would pair the last rule
// with the wrong pattern.
TEST(AliasEngine, PatternsAreKeptPerRuleEvenWhenIdsRepeat) {
  Alias a = regex("^a$", "from a");
  Alias b = regex("^b$", "from b");
  Alias broken = regex("(", "from broken");
  b.id = a.id;
  broken.id = a.id;
  AliasEngine e = engine_of({a, broken, b});
  EXPECT_EQ(e.expand_alias_once("a"), "from a");
  EXPECT_EQ(e.expand_alias_once("b"), "from b");

  // Replacing the list replaces the compiled patterns with it.
  e.set_aliases({regex("^c$", "from c")});
  EXPECT_EQ(e.expand_alias_once("a"), "a");
  EXPECT_EQ(e.expand_alias_once("c"), "from c");
}

// Gathers the two output parameters of expand_aliases. The flag must start as false, because the
// engine sets it but does not clear it.
struct Expansion {
  Commands commands;
  bool loop = false;
};

// Expands a typed line the way the input pipeline does: split, then each piece.
Expansion expand_line(const AliasEngine& e, std::string_view line) {
  Expansion out;
  // All pieces share one list and one flag, so commands pile up in typed order and a single piece
  // that hits a limit marks the whole line.
  for (const std::string& piece : split_commands(line)) e.expand_aliases(piece, 0, out.loop, out.commands);
  return out;
}

TEST(AliasEngine, FullExpansion) {
  AliasEngine e = engine_of({plain("go", "open door;n;#echo walked"), plain("n", "north"),
                             plain("say", "tell bob"), plain("gone", ""), plain("semi", ";"),
                             plain("look", "look")});
  // "go" splits into three commands, and the middle one, "n", is itself an alias and is expanded
  // again to "north".
  Expansion go = expand_line(e, "go");
  EXPECT_EQ(go.commands, (Commands{"open door", "north", "#echo walked"}));
  EXPECT_FALSE(go.loop);

  // "\;" typed after an alias without placeholders survives the first split and
  // separates commands once the expansion is split again.
  EXPECT_EQ(expand_line(e, "say hi\\;n").commands, (Commands{"tell bob hi", "north"}));
  // An empty expansion and a lone separator both leave no command at all, and neither counts as a
  // loop.
  Expansion gone = expand_line(e, "gone;semi");
  EXPECT_TRUE(gone.commands.empty());
  EXPECT_FALSE(gone.loop);
  // "look around" expands to exactly itself. That ends the expansion at once, instead of using up
  // the depth and raising the flag.
  Expansion self = expand_line(e, "look around");
  EXPECT_EQ(self.commands, Commands{"look around"});
  EXPECT_FALSE(self.loop);
}

// Rules c0 to c(links-1), each leading to the next and the last to "end", so reaching "end" from
// c0 takes exactly `links` expansions.
std::vector<Alias> chain(int links) {
  std::vector<Alias> aliases;
  for (int i = 0; i < links; ++i) {
    aliases.push_back(plain("c" + std::to_string(i), i + 1 < links ? "c" + std::to_string(i + 1) : "end"));
  }
  return aliases;
}

TEST(AliasEngine, DepthLimit) {
  Expansion nineteen = expand_line(engine_of(chain(19)), "c0");
  EXPECT_EQ(nineteen.commands, Commands{"end"});
  EXPECT_FALSE(nineteen.loop);
  // The twentieth expansion's result reaches depth 20 and is passed on as it is.
  Expansion twenty = expand_line(engine_of(chain(20)), "c0");
  EXPECT_EQ(twenty.commands, Commands{"end"});
  EXPECT_TRUE(twenty.loop);
  // Twenty expansions lead from c0 to c20, which is then passed on although a rule for it exists.
  Expansion long_chain = expand_line(engine_of(chain(30)), "c0");
  EXPECT_EQ(long_chain.commands, Commands{"c20"});
  EXPECT_TRUE(long_chain.loop);

  // Each expansion swaps the two names, so after an even number, twenty, the command is "a" again.
  Expansion ping_pong = expand_line(engine_of({plain("a", "b"), plain("b", "a")}), "a");
  EXPECT_EQ(ping_pong.commands, Commands{"a"});
  EXPECT_TRUE(ping_pong.loop);
}

TEST(AliasEngine, CommandLimit) {
  // Each level doubles the commands. The depth limit alone would allow 2^20 of them, over a
  // million, so the cap of 500 is what stops this rule.
  AliasEngine doubling = engine_of({plain("x", "x;x")});
  Expansion x = expand_line(doubling, "x");
  EXPECT_EQ(x.commands, Commands(500, "x"));
  EXPECT_TRUE(x.loop);

  // The limit holds per call: a second piece starts on a full list and adds nothing.
  std::vector<std::string> results(500, "earlier");
  bool loop = false;
  // The engine has no rules, which shows that a full list turns away even a command that needs no
  // expansion.
  engine_of({}).expand_aliases("look", 0, loop, results);
  EXPECT_EQ(results.size(), 500u);
  EXPECT_TRUE(loop);

  // The flag is only ever set.
  std::vector<std::string> one;
  loop = true;
  engine_of({}).expand_aliases("look", 0, loop, one);
  EXPECT_EQ(one, Commands{"look"});
  EXPECT_TRUE(loop);
}

TEST(AliasEngine, LoopNotice) {
  EXPECT_EQ(alias_loop_notice("x;y"),
            "[alias] stopped expanding \"x;y\" \xe2\x80\x94 too deep (possible alias loop).");
}

// No rest means that nothing followed the keyword: arguments are empty, the default applies and
// the condition takes its else part. In the second call the leading blanks do not count as an
// argument, so "b" is number 2.
TEST(AliasEngine, SubstituteWithoutRest) {
  EXPECT_EQ(substitute_alias_args("kb", std::nullopt, "[$0|$1|$*|${*:none}|${if1:a:b}]"), "[kb|||none|b]");
  EXPECT_EQ(substitute_alias_args("kb", std::string_view("  a  b"), "[$2|${1-}]"), "[b|a b]");
}

struct Answer {
  bool ok;
  std::string json;
};

class PreviewAlias : public ::testing::Test {
 protected:
  // registry() is static and needs no fixture state, so it can be called while dispatcher_ is
  // still being built.
  PreviewAlias() : dispatcher_(registry(), CommandEnv{}) {}

  static CommandRegistry registry() {
    CommandRegistry r;
    add_alias_commands(r);
    return r;
  }

  Answer call(std::string_view args_json) {
    // Stays as it is when respond is never called, so a missing reply shows up in the comparison.
    Answer answer{false, "<no answer>"};
    CommandCall c;
    c.name = "preview_alias";
    c.args = *json::parse(args_json);
    // Writes into a local by reference, so the answer has to arrive before dispatch returns.
    c.respond = [&](bool ok, std::string json) { answer = {ok, std::move(json)}; };
    // Holds for malformed arguments too: their rejection arrives through respond with ok set to
    // false.
    EXPECT_TRUE(dispatcher_.dispatch(std::move(c)));
    return answer;
  }

  Dispatcher dispatcher_;
};

// Each piece of the input is expanded once and the result split, but not expanded again, so the
// "kb" inside the expansion stays in the list instead of looping. A disabled rule or a pattern
// that does not compile still answers ok, with the input passed through. An escaped separator
// stays within its command and loses the backslash.
TEST_F(PreviewAlias, AnswersTheCommandsOfOneLevel) {
  const std::string kb =
      R"("aliasDef": {"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "name": "", "pattern": "kb",
          "is_regex": false, "expansion": "kill bandits;loot $1;kb", "group": "", "enabled": true,
          "sort_order": 0})";
  const std::pair<std::string, std::string> cases[] = {
      {"{" + kb + R"(, "input": "kb orc; say hi;"})", R"(["kill bandits","loot orc","kb","say hi",""])"},
      {"{" + kb + R"(, "input": ""})", "[]"},
      {"{" + kb + R"(, "input": " ; "})", "[]"},
      {R"({"aliasDef": ["67e55044-10b1-426f-9247-bb680e5fe0c8", "", "kb", false, "x", "", false, 0],
          "input": "kb;b\\;c"})", R"(["kb","b;c"])"},
      {R"({"aliasDef": ["67e55044-10b1-426f-9247-bb680e5fe0c8", "", "^get (\\w+)$", true,
          "get $1 from bag;wear $1", "", true, 0], "input": "get ring"})", R"(["get ring from bag","wear ring"])"},
      {R"({"aliasDef": ["67e55044-10b1-426f-9247-bb680e5fe0c8", "", "(", true, "x", "", true, 0],
          "input": "("})", R"(["("])"},
  };
  for (const auto& [args, reply] : cases) {
    SCOPED_TRACE(args);
    Answer a = call(args);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.json, reply);
  }
}

// The error is itself a JSON string, so the outer quotes belong to the expected text. When several
// fields are absent, only the first is named: with just an id given, that is `name`.
TEST_F(PreviewAlias, MalformedArgumentsAreRejectedByTheBridge) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"input": "x"})",
       R"("invalid args `aliasDef` for command `preview_alias`: command preview_alias missing required key aliasDef")"},
      {R"({"aliasDef": {"id": "67e55044-10b1-426f-9247-bb680e5fe0c8"}, "input": "x"})",
       R"("invalid args `aliasDef` for command `preview_alias`: missing field `name`")"},
      {R"({"aliasDef": ["67e55044-10b1-426f-9247-bb680e5fe0c8"], "input": "x"})",
       R"("invalid args `aliasDef` for command `preview_alias`: invalid length 1, expected struct Alias with 8 elements")"},
      {R"({"aliasDef": ["67e55044-10b1-426f-9247-bb680e5fe0c8", "", "kb", false, "x", "", true, 0]})",
       R"("invalid args `input` for command `preview_alias`: command preview_alias missing required key input")"},
      {R"({"aliasDef": ["67e55044-10b1-426f-9247-bb680e5fe0c8", "", "kb", false, "x", "", true, 0], "input": 3})",
       R"("invalid args `input` for command `preview_alias`: invalid type: integer `3`, expected a string")"},
  };
  for (const auto& [args, reply] : cases) {
    SCOPED_TRACE(args);
    Answer a = call(args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, reply);
  }
}

}  // namespace
}  // namespace korvath
