/*
 * Checks which triggers fire on a line, in what order, and what their actions hold afterwards.
 * Tests build triggers with make_trigger, give the whole list to set_triggers and call
 * match_triggers with the line and its styled segments; the segments matter for colour conditions,
 * and their texts joined together are the line. Each match carries the matched text and a copy of
 * the actions with captures put in. A later test compares the engine with a simple loop over all
 * triggers, and the last one covers the random response delay.
 */
#include "trigger/trigger_engine.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "trigger/capture_refs.h"

namespace korvath {
namespace {

using telnet::StyledSegment;

// Each call takes the next number as the last byte of the id, so triggers in one list have
// different ids unless a test copies one. The counter is a single byte and wraps, which keeps ids
// distinct within 256 calls in a row.
Trigger make_trigger(std::string name, std::string pattern, bool is_regex,
                     std::vector<TriggerAction> actions = {}) {
  static uint8_t next = 1;
  Trigger t;
  t.id.bytes[15] = next++;
  t.name = std::move(name);
  t.pattern = std::move(pattern);
  t.is_regex = is_regex;
  t.actions = std::move(actions);
  return t;
}

// One segment without colours that covers the whole line, for tests in which colour plays no part.
std::vector<StyledSegment> plain_segments(std::string_view line) {
  StyledSegment segment;
  segment.text = line;
  return {segment};
}

// A colour given as nullopt means that the segment has none, which is not the same as any colour a
// condition can name.
StyledSegment coloured(std::string text, std::optional<std::string> fg,
                       std::optional<std::string> bg) {
  StyledSegment segment;
  segment.text = std::move(text);
  segment.fg = std::move(fg);
  segment.bg = std::move(bg);
  return segment;
}

// "name=matched_text" for each match.
std::vector<std::string> summary(const std::vector<TriggerMatch>& matches) {
  std::vector<std::string> out;
  for (const TriggerMatch& m : matches) out.push_back(m.trigger_name + "=" + m.matched_text);
  return out;
}

// Uses a new engine each time, so no trigger from an earlier case can add a match.
std::vector<std::string> match_one(const Trigger& t, std::string_view line) {
  TriggerEngine engine;
  engine.set_triggers({t});
  return summary(engine.match_triggers(line, plain_segments(line)));
}

using Names = std::vector<std::string>;

TEST(TriggerEngine, MatchesPlainAndRegexPatterns) {
  struct Case {
    const char* label;
    Trigger trigger;
    std::string line;
    Names expected;
  };
  Trigger disabled_plain = make_trigger("d", "hp", false);
  disabled_plain.enabled = false;
  Trigger disabled_regex = make_trigger("d", "hp", true);
  disabled_regex.enabled = false;
  // A plain match reports the pattern, a regex match the text found in the line, hence HP for
  // (?i)hp. With a|ab on "xab" the first alternative wins at the leftmost place, although the
  // second would be longer. A pattern that does not compile gives no match and no error. In the
  // look-ahead cases the excluded word may stand anywhere: the x at the end of "cabx" is enough to
  // stop the match.
  const Case cases[] = {
      {"plain is case-sensitive", make_trigger("p", "hp", false), "HP: 10", {}},
      {"plain found", make_trigger("p", "hp", false), "your hp: 10", {"p=hp"}},
      {"plain twice gives one match", make_trigger("p", "hp", false), "hp hp", {"p=hp"}},
      {"plain does not trim", make_trigger("p", " hp ", false), "x hp y", {"p= hp "}},
      {"regex is case-sensitive", make_trigger("r", "hp", true), "HP: 10", {}},
      {"(?i) reports the line's letters", make_trigger("r", "(?i)hp", true), "HP: 10", {"r=HP"}},
      {"leftmost-first alternation", make_trigger("r", "a|ab", true), "xab", {"r=a"}},
      {"anchors are the whole line", make_trigger("r", "^b$", true), "a\nb", {}},
      {"dot stops at a line feed", make_trigger("r", "a.b", true), "a\nb", {}},
      {"empty plain matches every line", make_trigger("p", "", false), "anything", {"p="}},
      {"empty regex matches every line", make_trigger("r", "", true), "anything", {"r="}},
      {"disabled plain", disabled_plain, "hp", {}},
      {"disabled regex", disabled_regex, "hp", {}},
      {"invalid pattern never matches", make_trigger("r", "(unclosed", true), "(unclosed", {}},
      {"unicode word class", make_trigger("r", "\\w+", true), "héllo wörld", {"r=héllo"}},
      {"unicode case folding", make_trigger("r", "(?i)äpfel", true), "ÄPFEL!", {"r=ÄPFEL"}},
      {"plain multi-byte text", make_trigger("p", "wörld", false), "héllo wörld", {"p=wörld"}},
      // The trigger wizard's word-list forms use look-ahead.
      {"wizard any, excluded word absent", make_trigger("r", "^(?!.*(?:x|y)).*(?:a|b)", true),
       "cab", {"r=cab"}},
      {"wizard any, excluded word present", make_trigger("r", "^(?!.*(?:x|y)).*(?:a|b)", true),
       "cabx", {}},
      {"wizard all, every word", make_trigger("r", "(?=.*sword)(?=.*shield).*", true),
       "a shield and a sword", {"r=a shield and a sword"}},
      {"wizard all, one word missing", make_trigger("r", "(?=.*sword)(?=.*shield).*", true),
       "a sword alone", {}},
      {"catalogue third-party form",
       make_trigger("r",
                    "^(?:> )?(?:(?!You )(?:\\w+\\b\\W*?){1,8}) deals the death blow to "
                    "(?:(?!you |you,)(?:\\w+\\b\\W*?){1,8})\\.$",
                    true),
       "> The troll deals the death blow to the goblin.",
       {"r=> The troll deals the death blow to the goblin."}},
      {"catalogue third-party form, own kill",
       make_trigger("r",
                    "^(?:> )?(?:(?!You )(?:\\w+\\b\\W*?){1,8}) deals the death blow to "
                    "(?:(?!you |you,)(?:\\w+\\b\\W*?){1,8})\\.$",
                    true),
       "You deals the death blow to the goblin.", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_one(c.trigger, c.line), c.expected) << c.label;
  }
}

// The sort_order values, 9 before -9, run against the list order, so sorting by them would swap
// the first two results. Plain and regex triggers are mixed, and two plain triggers share the
// pattern "hp", so each must get its own result even if the literal is searched for once.
TEST(TriggerEngine, ResultsFollowListOrderNotSortOrder) {
  Trigger first = make_trigger("first", "hp", true);
  first.sort_order = 9;
  Trigger second = make_trigger("second", "hp", false);
  second.sort_order = -9;
  Trigger third = make_trigger("third", "p:", false);
  Trigger same_pattern = make_trigger("fourth", "hp", false);
  TriggerEngine engine;
  engine.set_triggers({first, second, make_trigger("miss", "zz", false), third, same_pattern});
  EXPECT_EQ(summary(engine.match_triggers("hp: 5", plain_segments("hp: 5"))),
            (Names{"first=hp", "second=hp", "third=p:", "fourth=hp"}));
  // A new list replaces the old one whole.
  engine.set_triggers({make_trigger("only", "5", false)});
  // The earlier "hp" triggers would still match this line, so one left over from the old list
  // would show up.
  EXPECT_EQ(summary(engine.match_triggers("hp: 5", plain_segments("hp: 5"))), Names{"only=5"});
  engine.set_triggers({});
  EXPECT_TRUE(engine.match_triggers("hp: 5", plain_segments("hp: 5")).empty());
}

// Compiled patterns must belong to a trigger's place in the list and not to its id. If they were
// looked up by id, the last of the three would decide for all, and here that one does not compile.
TEST(TriggerEngine, TriggersSharingAnIdKeepTheirOwnPatterns) {
  Trigger a = make_trigger("a", "^alpha", true);
  Trigger b = make_trigger("b", "^beta", true);
  b.id = a.id;
  Trigger broken = make_trigger("broken", "(", true);
  broken.id = a.id;
  TriggerEngine engine;
  engine.set_triggers({a, b, broken});
  EXPECT_EQ(summary(engine.match_triggers("alpha", plain_segments("alpha"))), Names{"a=alpha"});
  EXPECT_EQ(summary(engine.match_triggers("beta", plain_segments("beta"))), Names{"b=beta"});
}

// A colour condition holds when every segment that the match overlaps has the wanted colour. The
// segments cover the byte ranges 0-8, 8-13, 13-20 and 20-25, each without its end. "red dragon" is
// 10-20 and touches the second and third, both red; "see a" is 4-9 and also touches the first,
// which has no colour, so it fails.
TEST(TriggerEngine, ColourConditionsOnSegmentOverlaps) {
  const std::vector<StyledSegment> segments = {
      coloured("You see ", std::nullopt, std::nullopt),
      coloured("a red", "#ff0000", std::nullopt),
      coloured(" dragon", "#ff0000", "#000000"),
      coloured(" here", "#00ff00", std::nullopt),
  };
  const std::string line = "You see a red dragon here";
  struct Case {
    const char* label;
    std::string pattern;
    bool is_regex;
    ColorMatch condition;
    bool matches;
  };
  // "a red" is 8-13 and ends where the third segment starts, so that segment does not count. The
  // regex d\s+d covers 12-15, across two red segments. An empty match overlaps no segment, and a
  // set condition then fails instead of holding for want of a counterexample. Letter case is
  // ignored for ASCII only, and a longer colour is not equal to one that it starts with.
  const Case cases[] = {
      {"all segments under the match red, upper-case condition", "red dragon", false,
       {"#FF0000", std::nullopt}, true},
      {"one segment under the match has no colour", "see a", false, {"#ff0000", std::nullopt},
       false},
      {"one segment under the match has another colour", "dragon here", false,
       {"#ff0000", std::nullopt}, false},
      {"match ends where the next segment starts", "a red", false, {"#ff0000", std::nullopt},
       true},
      {"background must be on every segment", "red dragon", false, {std::nullopt, "#000000"},
       false},
      {"background on the one segment", "drag", false, {std::nullopt, "#000000"}, true},
      {"both colours", " dragon", false, {"#FF0000", "#000000"}, true},
      {"regex range decides", "d\\s+d", true, {"#ff0000", std::nullopt}, true},
      {"no colour set: no condition", "see a", false, {}, true},
      {"empty match overlaps nothing", "", false, {"#ff0000", std::nullopt}, false},
      {"colours compare by length too", "red", false, {"#ff00000", std::nullopt}, false},
      {"only ASCII letters fold", "red", false, {"#ff0000\xc3\x84", std::nullopt}, false},
  };
  // The colour set is the one thing that can turn a match away here, as each pattern occurs in the
  // line.
  for (const Case& c : cases) {
    Trigger t = make_trigger("c", c.pattern, c.is_regex);
    t.color_match = c.condition;
    TriggerEngine engine;
    engine.set_triggers({t});
    EXPECT_EQ(engine.match_triggers(line, segments).size(), c.matches ? 1u : 0u) << c.label;
  }
}

// An action of another type, or an index past the end, throws and so fails the test. The reference
// points into the match, which must outlive it.
const SendCommand& command_of(const TriggerMatch& m, size_t i = 0) {
  return std::get<SendCommand>(m.actions.at(i));
}

// $1 and $2 are the groups, $* is the whole match, and $3, for which there is no group, becomes
// empty text. Substitution reaches the command, the local message and the spoken text; the sound
// path, the timer actions and the script action keep "$1" as written.
TEST(TriggerEngine, SubstitutesCapturesIntoTheRightFields) {
  Trigger t = make_trigger("cap", "(\\w+) attacks (you)", true,
                           {SendCommand{"kill $1 $2 $3"}, LocalMessage{"$* / $1"},
                            SpeakText{"$2!"}, PlaySound{"/s/$1.wav"},
                            Highlight{"#ff0000", std::nullopt, true, false, false},
                            StartTimer{"$1"}, StopTimer{"$1"}, RunScript{"$1"}});
  Trigger plain = make_trigger("plain", "attacks", false, {SendCommand{"kill $1 $*"}});
  TriggerEngine engine;
  engine.set_triggers({t, plain});
  auto matches = engine.match_triggers("The orc attacks you!", plain_segments("The orc attacks you!"));
  ASSERT_EQ(matches.size(), 2u);
  // The ranges mark captured text in the finished command, end not included: in "kill orc you ",
  // "orc" is 5-8 and "you" is 9-12. The empty $3 adds no range, only the space before it remains.
  const std::vector<TriggerAction> expected = {
      SendCommand{"kill orc you ", {{5, 8}, {9, 12}}},
      LocalMessage{"orc attacks you / orc"},
      SpeakText{"you!"},
      PlaySound{"/s/$1.wav"},
      Highlight{"#ff0000", std::nullopt, true, false, false},
      StartTimer{"$1"},
      StopTimer{"$1"},
      RunScript{"$1"},
  };
  EXPECT_EQ(matches[0].actions, expected);
  EXPECT_EQ(matches[0].matched_text, "orc attacks you");
  // A plain trigger has no captures, so its references stay as literal text and no range is
  // recorded.
  EXPECT_EQ(command_of(matches[1]), (SendCommand{"kill $1 $*"}));
}

// Text from the game line is marked, so it can never act as a separator or alias.
TEST(TriggerEngine, CapturedTextIsMarkedAsData) {
  Trigger t = make_trigger("tell", "^(\\w+) tells you: (.*)$", true,
                           {SendCommand{"say $1 said $2;look"}});
  TriggerEngine engine;
  engine.set_triggers({t});
  const std::string line = "Mallory tells you: hi;give all to bob";
  auto matches = engine.match_triggers(line, plain_segments(line));
  ASSERT_EQ(matches.size(), 1u);
  const SendCommand& send = command_of(matches[0]);
  EXPECT_EQ(send.command, "say Mallory said hi;give all to bob;look");
  // "say " takes 4 bytes, so the name is 4-11; " said " takes 6, so the second capture is 17-35.
  // The semicolon inside it is at 19, while the one written in the action is at 35, just outside
  // the range.
  EXPECT_EQ(send.captured, (std::vector<TextRange>{{4, 11}, {17, 35}}));
  // Only the semicolon within a captured range gets a backslash. The one from the action stays
  // bare and still separates "look" as a command of its own.
  EXPECT_EQ(pipeline_text(send), "say Mallory said hi\\;give all to bob;look");

  // The JSON form carries the plain substituted text only.
  json::Writer w(false);
  write_trigger_match(w, matches[0]);
  EXPECT_EQ(w.take(), R"({"trigger_id":")" + t.id.to_string() +
                          R"(","trigger_name":"tell","matched_text":"Mallory tells you: hi;give all to bob",)"
                          R"("actions":[{"type":"SendCommand","command":"say Mallory said hi;give all to bob;look"}],)"
                          R"("response_delay_enabled":false,"response_delay_min_ms":0,"response_delay_max_ms":0})");
}

// Game text holding references is put in as it stands: a line cannot make the
// command grow beyond its own text and the action's.
TEST(TriggerEngine, CapturedReferencesAreNeverExpandedAgain) {
  // The line is 4 + 1400 + 4 = 1408 bytes long. If the inserted text were searched for references
  // again, each of the 700 copies of $0 could bring in the whole line, close to a million bytes.
  std::string refs;
  for (int i = 0; i < 700; ++i) refs += "$0";
  const std::string line = "Bob " + refs + "$*$1";
  Trigger t = make_trigger("say", "^(\\w+) (.*)$", true, {SendCommand{"say [$1] [$0]"}, LocalMessage{"$2|$*"}});
  TriggerEngine engine;
  engine.set_triggers({t});
  auto matches = engine.match_triggers(line, plain_segments(line));
  ASSERT_EQ(matches.size(), 1u);
  const SendCommand& send = command_of(matches[0]);
  EXPECT_EQ(send.command, "say [Bob] [" + line + "]");
  // "say [" is 5 bytes, so the name is 5-8; "] [" brings the next start to 11, and the whole line
  // follows as one range, with its references untouched.
  EXPECT_EQ(send.captured, (std::vector<TextRange>{{5, 8}, {11, 11 + line.size()}}));
  EXPECT_EQ(std::get<LocalMessage>(matches[0].actions[1]).message, refs + "$*$1|" + line);
}

// The first three patterns cannot match a line made only of the letter a, and their nested repeats
// give a plain backtracking search an enormous number of ways to split it. Each must end as no
// match, and the simple pattern after them must still be tested and find its five letters.
TEST(TriggerEngine, PathologicalPatternOnALongLineReturns) {
  const std::string line(100 * 1024, 'a');
  TriggerEngine engine;
  engine.set_triggers({make_trigger("nested", "(a+)+$x", true), make_trigger("alt", "(a|aa)*b", true),
                       make_trigger("back", "^(a*)*\\1c", true), make_trigger("fine", "a{5}", true)});
  EXPECT_EQ(summary(engine.match_triggers(line, plain_segments(line))), Names{"fine=aaaaa"});
}

// The engine's shortcuts (one literal scan, the prefilter) must not change
// the result of testing every enabled trigger in turn.
TEST(TriggerEngine, AgreesWithTestingEveryTriggerInTurn) {
  // The list mixes plain and regex patterns that a literal scan could get wrong: empty ones, which
  // match every line, case partners outside ASCII, look-ahead, a back-reference, and one that does
  // not compile.
  const std::vector<std::pair<std::string, bool>> patterns = {
      {"You are hungry", false}, {"tells you", false}, {"Sword", false}, {"", false}, {"dragon", false},
      {"\xe2\x84\xaa", false}, {"(?i)\\bdragon\\b", true}, {"^(\\w+) tells you: (.*)$", true},
      {"You have (\\d+) gold", true}, {"^\\[(\\w+)\\] (\\w+): (.*)$", true},
      {"^(?=.*\\braid\\b)(?=.*\\btank\\b).*$", true},
      {"^(?!.*\\b(?:lol|afk)\\b).*\\bquest\\b", true},
      {"(?i)dar[ks] (s|k)ky", true}, {"(?i)\\bsky\\b", true}, {"caf\\x{e9}|CAF\\x{c9}", true},
      {"(?i)caf\\x{e9}", true}, {"\\hnorth", true}, {"(a)\\1", true}, {"x{,3}", true},
      {"", true}, {"(unclosed", true},
  };
  std::vector<Trigger> triggers;
  // Going through the list three times gives 63 triggers, so each pattern occurs more than once
  // under different names.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [pattern, is_regex] : patterns) {
      triggers.push_back(make_trigger("t" + std::to_string(triggers.size()), pattern, is_regex));
      // The new trigger is already counted by size(), so the 7th, 14th and so on up to the 63rd
      // are disabled.
      triggers.back().enabled = (triggers.size() % 7) != 0;
    }
  }
  std::vector<std::optional<Regex>> regexes;
  for (const Trigger& t : triggers) {
    // Plain triggers get an empty entry, which keeps this list in step with the triggers; a regex
    // that does not compile is left empty in the same way.
    regexes.push_back(t.is_regex ? Regex::compile(t.pattern) : std::nullopt);
  }
  TriggerEngine engine;
  engine.set_triggers(triggers);

  const std::vector<std::string> pieces = {
      "You are hungry.", "Bob", " tells you: ", "[Gossip] ", "Ann: ", "raid", " tank ", "quest",
      " lol", "You have ", "12", " gold", "dark", "DARS ", "sky", "\xe2\x84\xaa", "\xc5\xbf",
      "Sword", "sword", "SWORD", "dragon", "DRAGON", "you are hungry", "caf\xc3\xa9", "CAF\xc3\x89", "\xc2\xa0north", "aa", "x{,3}",
      " ", "\xff", "dar", "ky", "y"};
  std::mt19937 rng(99);
  int matches = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string line;
    // Makes one to six pieces, as n counts down to 0 from a value between 0 and 5.
    for (int n = static_cast<int>(rng() % 6); n >= 0; --n) line += pieces[rng() % pieces.size()];
    Names expected;
    for (size_t k = 0; k < triggers.size(); ++k) {
      const Trigger& t = triggers[k];
      Match m;
      if (!t.enabled) continue;
      // The reference result: the triggers are tried in list order, which must also be the
      // engine's order. A plain trigger that is not found goes on to the second test and is turned
      // away there by is_regex.
      if (!t.is_regex && line.find(t.pattern) != std::string::npos) {
        expected.push_back(t.name + "=" + t.pattern);
      } else if (t.is_regex && regexes[k] && regexes[k]->search(line, &m)) {
        expected.push_back(t.name + "=" + std::string(*m.text(0)));
      }
    }
    matches += static_cast<int>(expected.size());
    // Compares names, matched texts and order at once, and stops at the first line that differs,
    // since later ones would mostly repeat the same fault.
    ASSERT_EQ(summary(engine.match_triggers(line, plain_segments(line))), expected) << line;
  }
  EXPECT_GT(matches, 20000);
}

// The generator is passed in, so the draw is repeatable. Both bounds belong to the range, and
// equal bounds leave just one possible value.
TEST(TriggerEngine, ResponseDelayDraw) {
  std::mt19937_64 rng(7);
  TriggerMatch m;
  m.response_delay_min_ms = 1000;
  m.response_delay_max_ms = 2000;
  EXPECT_EQ(draw_response_delay_ms(m, rng), 0u);  // delay off: bounds ignored
  m.response_delay_enabled = true;
  m.response_delay_min_ms = m.response_delay_max_ms = 250;
  EXPECT_EQ(draw_response_delay_ms(m, rng), 250u);
  m.response_delay_min_ms = 500;  // reversed
  m.response_delay_max_ms = 100;
  // Reversed bounds are taken as the range from 100 to 500. One draw could land inside by chance,
  // so many are checked.
  for (int i = 0; i < 100; ++i) {
    const uint64_t d = draw_response_delay_ms(m, rng);
    EXPECT_GE(d, 100u);
    EXPECT_LE(d, 500u);
  }
  m.response_delay_min_ms = 0;
  // The number of possible values, max - min + 1, does not fit in 64 bits here and would wrap to
  // 0, so the draw must not depend on it.
  m.response_delay_max_ms = std::numeric_limits<uint64_t>::max();
  (void)draw_response_delay_ms(m, rng);  // the full range is well defined
}

}  // namespace
}  // namespace korvath
