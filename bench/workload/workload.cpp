/*
 * Makes the triggers and game lines the benchmarks run on, drawn from word tables by a generator
 * with a fixed seed. make_triggers and make_lines each start a Picker of their own and pass it by
 * reference through the helpers, so a draw added, removed or moved shifts what is drawn after it.
 * Patterns and lines share names, mobs, items and phrases; that is what makes triggers match, so
 * wording changed on one side needs the same change on the other.
 */
#include "workload.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string_view>
#include <utility>

namespace korvath::bench {
namespace {

// Picks straight from the engine's output: the standard distributions differ
// between libraries, and the workload must not.
class Picker {
 public:
  // The standard fixes mt19937_64's output for a given seed, so equal seeds give equal sequences
  // on different libraries.
  explicit Picker(uint64_t seed) : rng_(seed) {}
  // n must not be zero. The remainder favours small results slightly, by a margin that vanishes
  // against 2^64 for lists this short.
  size_t below(size_t n) { return static_cast<size_t>(rng_() % n); }
  // Both ends are included and lo must not exceed hi: between(2, 14) adds 0 to 12 to 2.
  size_t between(size_t lo, size_t hi) { return lo + below(hi - lo + 1); }
  // chance(30) holds for the rolls 0 to 29 out of 100.
  bool chance(size_t percent) { return below(100) < percent; }
  template <typename T, size_t N>
  const T& from(const std::array<T, N>& list) {
    return list[below(N)];
  }
  template <typename T>
  const T& from(const std::vector<T>& list) {
    return list[below(list.size())];
  }
  // An index into weights, drawn in proportion to them.
  size_t weighted(std::initializer_list<size_t> weights) {
    size_t total = 0;
    for (size_t w : weights) total += w;
    // With weights {6, 7, 5} the total is 18; a roll of 10 passes 6, leaving 4, which is below 7,
    // so the index is 1.
    size_t roll = below(total);
    size_t index = 0;
    for (size_t w : weights) {
      if (roll < w) return index;
      roll -= w;
      ++index;
    }
    return index - 1;
  }

 private:
  std::mt19937_64 rng_;
};

// Two seeds keep the sequences apart: changing how triggers are drawn leaves the lines as they
// are.
constexpr uint64_t kTriggerSeed = 0x7269676765727321;
constexpr uint64_t kLineSeed = 0x6c696e6573212121;

constexpr std::array<std::string_view, 32> kNameStarts = {
    "Al",  "Bra", "Cor", "Dun", "El",  "Fen",  "Gar",  "Hal", "Is",  "Jor", "Kel",
    "Lor", "Mor", "Nor", "Or",  "Per", "Quin", "Ros",  "Sar", "Tor", "Ul",  "Val",
    "Wyn", "Xan", "Yor", "Zel", "Ash", "Bel",  "Cael", "Dra", "Eir", "Fal"};
constexpr std::array<std::string_view, 12> kNameEnds = {"dric", "wen",  "ak",  "is",   "ion", "ara",
                                                        "eth",  "mund", "rik", "ella", "orn", "yn"};
constexpr std::array<std::string_view, 24> kMobKinds = {
    "black",  "giant",   "cave",     "young",  "rabid",  "fire",     "ice",    "undead",
    "wild",   "ancient", "red",      "grey",   "hungry", "armoured", "feral",  "small",
    "shadow", "swamp",   "mountain", "plague", "frost",  "stone",    "savage", "old"};
constexpr std::array<std::string_view, 16> kMobNouns = {
    "dragon",   "rat",  "orc",   "wolf",  "goblin", "troll",  "spider", "bandit",
    "skeleton", "bear", "snake", "guard", "ogre",   "wraith", "boar",   "kobold"};
constexpr std::array<std::string_view, 16> kItemKinds = {
    "rusty",  "glowing", "silver", "wooden",  "heavy",   "cracked", "enchanted", "small",
    "golden", "iron",    "bone",   "crystal", "leather", "ornate",  "blessed",   "cursed"};
constexpr std::array<std::string_view, 12> kItemNouns = {"sword", "shield", "dagger", "helmet",
                                                         "ring",  "potion", "amulet", "lantern",
                                                         "boots", "scroll", "cloak",  "staff"};
constexpr std::array<std::string_view, 8> kChannels = {"Gossip", "Newbie", "Auction", "Clan",
                                                       "Trade",  "OOC",    "Quest",   "Music"};
constexpr std::array<std::string_view, 10> kDirections = {
    "north", "south",     "east",      "west",      "up",
    "down",  "northeast", "northwest", "southeast", "southwest"};
constexpr std::array<std::string_view, 6> kHitsYou = {"hits",    "bites",   "claws",
                                                      "slashes", "crushes", "stings"};
constexpr std::array<std::string_view, 4> kYouHit = {"hit", "slash", "pierce", "crush"};
// The last three words hold non-ASCII letters, so some chat lines take the matcher beyond ASCII.
constexpr std::array<std::string_view, 48> kChatWords = {
    "anyone",  "want",    "to",     "group",  "for",     "the",    "dragon",  "raid",
    "tonight", "selling", "buying", "cheap",  "gold",    "quest",  "help",    "me",
    "please",  "where",   "is",     "healer", "lol",     "thanks", "you",     "need",
    "tank",    "at",      "temple", "who",    "has",     "spare",  "potions", "going",
    "afk",     "back",    "brb",    "guild",  "meeting", "in",     "ten",     "minutes",
    "nice",    "loot",    "map",    "of",     "caves",   "café",   "naïve",   "über"};
// The chat words a player sets a word-list trigger on.
constexpr std::array<std::string_view, 12> kTopicWords = {"dragon", "raid",   "selling", "buying",
                                                          "quest",  "healer", "tank",    "potions",
                                                          "guild",  "loot",   "map",     "caves"};
constexpr std::array<std::string_view, 10> kPlaces = {
    "Temple Square", "Market Street", "Dark Forest",   "Cave Entrance",  "Old Bridge",
    "Harbour Docks", "Guild Hall",    "Mountain Pass", "Crypt of Bones", "Town Gate"};
constexpr std::array<std::string_view, 12> kDescriptions = {
    "Tall trees crowd the narrow path, their branches blotting out the sky.",
    "The air is thick with the smell of salt and tar.",
    "Torches flicker along the damp stone walls.",
    "A cold wind howls down from the snowy peaks above.",
    "Merchants shout their prices over the noise of the crowd.",
    "Water drips steadily from the cracked ceiling.",
    "Ancient runes are carved into the arch above the doorway.",
    "The ground here is trampled by the passage of many feet.",
    "A faint glow comes from somewhere deeper inside.",
    "Rows of wooden benches face a great stone altar.",
    "The river rushes beneath the crumbling planks.",
    "Guards watch the road from the top of the wall."};
constexpr std::array<std::string_view, 8> kStatus = {
    "You are hungry.",           "You are thirsty.", "You feel weak.",   "You are tired.",
    "You feel a little better.", "You are stunned!", "You feel hungry.", "Your stomach growls."};
constexpr std::array<std::string_view, 4> kEmotes = {"smiles happily", "waves", "nods solemnly",
                                                     "laughs out loud"};
constexpr std::array<std::string_view, 4> kUnits = {"gold", "experience", "quest points", "silver"};

// Colours as the telnet layer reports them.
constexpr std::string_view kRed = "#ff5555";
constexpr std::string_view kYellow = "#ffff55";
constexpr std::string_view kMagenta = "#ff55ff";
constexpr std::string_view kCyan = "#55ffff";
constexpr std::string_view kGreen = "#55ff55";

// 32 starts times 12 ends gives 384 names, such as "Aldric", and the one added below makes 385.
std::vector<std::string> make_names() {
  std::vector<std::string> names;
  for (std::string_view start : kNameStarts) {
    for (std::string_view end : kNameEnds) names.push_back(std::string(start) + std::string(end));
  }
  names.emplace_back("Zoë");
  return names;
}

const std::vector<std::string>& names() {
  // Built on the first call and kept for the program's life, so references into it stay valid.
  static const std::vector<std::string> list = make_names();
  return list;
}

std::string mob(Picker& p) {
  return std::string(p.from(kMobKinds)) + " " + std::string(p.from(kMobNouns));
}

std::string item(Picker& p) {
  return std::string(p.from(kItemKinds)) + " " + std::string(p.from(kItemNouns));
}

std::string chat(Picker& p) {
  std::string text;
  const size_t words = p.between(2, 14);
  for (size_t i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += p.from(kChatWords);
  }
  // Of 100 texts about 15 end in "?", 15 in "!" and 70 in neither, as the second chance splits the
  // first one's 30.
  if (p.chance(30)) text += p.chance(50) ? "?" : "!";
  return text;
}

// ----- Triggers -----

SendCommand send(std::string command) { return SendCommand{std::move(command)}; }

Trigger trigger(size_t index, std::string pattern, bool is_regex,
                std::vector<TriggerAction> actions) {
  Trigger t;
  // The index goes into bytes 8 to 15, highest byte first, so ids are distinct within one list:
  // 258 gives bytes[14] = 1 and bytes[15] = 2.
  for (size_t b = 0; b < 8; ++b) t.id.bytes[15 - b] = static_cast<uint8_t>(index >> (8 * b));
  t.id.bytes[6] = 0x40;
  t.name = (is_regex ? "regex " : "plain ") + std::to_string(index);
  t.pattern = std::move(pattern);
  t.is_regex = is_regex;
  t.actions = std::move(actions);
  return t;
}

// The examples every profile seems to start with; the rest are drawn.
Trigger fixed_regex(size_t index, size_t k) {
  // k picks the pattern and nothing is drawn, so these five are the same whatever the seed; 4 and
  // above fall to the default.
  switch (k) {
    case 0:
      return trigger(index, R"(^(\w+) tells you: (.*)$)", true, {LocalMessage{"Tell from $1: $2"}});
    case 1:
      return trigger(index, R"(You have (\d+) gold)", true, {LocalMessage{"Purse: $1"}});
    case 2:
      return trigger(index, R"(^\[(\w+)\] (\w+): (.*)$)", true,
                     {LocalMessage{"$2 on $1"}, Highlight{std::string(kYellow), {}, true}});
    case 3:
      return trigger(index, R"((?i)\bdragon\b)", true, {PlaySound{"sounds/roar.wav"}});
    default:
      return trigger(index, R"(^<(\d+)hp (\d+)m (\d+)mv>)", true, {LocalMessage{"HP $1 SP $2"}});
  }
}

Trigger drawn_regex(size_t index, Picker& p) {
  // Drawn before the case is known, so each call uses these three draws even where a pattern
  // ignores them.
  const std::string name = p.from(names());
  const std::string noun(p.from(kMobNouns));
  const std::string kind(p.from(kMobKinds));
  // The weight's position is the case number and the last one belongs to the default, so a new
  // case needs a weight at its own place. They add up to 78: case 3 comes up about 10 times in 78,
  // while 5, 8 and 13, which aren't tied to one name or one whole mob, have a weight of 1.
  switch (p.weighted({10, 3, 6, 10, 8, 1, 6, 8, 1, 5, 2, 1, 8, 1, 2, 6})) {
    case 0:
      // The names and words put into these patterns hold no regex metacharacters, so they go in
      // unescaped.
      return trigger(index, "^" + name + " tells you: (.*)$", true,
                     {send("tell " + name + " ok: $1")});
    case 1:
      return trigger(index, R"(^\[)" + std::string(p.from(kChannels)) + R"(\] (\w+): (.*)$)", true,
                     {LocalMessage{"$1: $2"}});
    case 2:
      return trigger(index, R"(^\[(\w+)\] )" + name + ": (.*)$", true, {LocalMessage{"$*"}});
    case 3: {
      Trigger t = trigger(index, R"((?i)\b)" + kind + " " + noun + R"(\b)", true,
                          {Highlight{std::string(kRed), {}, true}});
      if (p.chance(15)) t.color_match = ColorMatch{"#FF5555", std::nullopt};
      return t;
    }
    case 4:
      // "The rabid wolf bites you for 12 damage." gives $1 = bites and $2 = 12.
      return trigger(index, "^The " + kind + " " + noun + R"( (\w+) you for (\d+) damage\.$)", true,
                     {LocalMessage{"$1 for $2"}});
    case 5:
      return trigger(index, R"(You (?:have|receive|get) (\d+) )" + std::string(p.from(kUnits)),
                     true, {LocalMessage{"+$1"}});
    case 6:
      return trigger(index, "^" + name + " says '(.*)'$", true, {SpeakText{name + " says $1"}});
    case 7:
      // $1 is the movement and $2 the direction: "A rabid wolf arrives from the north." sends
      // "scan north".
      return trigger(
          index, "(?i)^(?:a|an|the) " + kind + " " + noun + R"( (arrives from the|leaves) (\w+))",
          true, {send("scan $2")});
    case 8:
      // With 3 drawn, the class is [1-3] and the pattern takes 1 to 3 and 10 to 39 points: "<25hp
      // " fits, "<250hp " doesn't, as hp must follow the second digit at the latest.
      return trigger(index, "^<([1-" + std::to_string(p.between(1, 9)) + R"(]\d?)hp )", true,
                     {send("quaff healing")});
    case 9:
      return trigger(index, R"(^(\w+) gives you (?:a|an) )" + item(p) + R"(\.$)", true,
                     {send("thank $1")});
    case 10: {  // wizard: lines with all of two words
      const size_t first = p.below(kTopicWords.size());
      // The step from first is 1 to 11 within a ring of 12, so second differs from it: first = 10
      // and a draw of 5 give 16 % 12 = 4.
      const size_t second = (first + 1 + p.below(kTopicWords.size() - 1)) % kTopicWords.size();
      // Both look-aheads test from the start of the line, so the two words may come in either
      // order.
      return trigger(index,
                     R"(^(?=.*\b)" + std::string(kTopicWords[first]) + R"(\b)(?=.*\b)" +
                         std::string(kTopicWords[second]) + R"(\b).*$)",
                     true, {LocalMessage{"$*"}});
    }
    case 11:  // wizard: a word, but none of the excluded ones
      // The negative look-ahead searches the whole line from its start before the wanted word is
      // looked for, so an excluded word rejects the line on either side of it.
      return trigger(index,
                     R"(^(?!.*\b(?:)" + std::string(p.from(kChatWords)) + "|" +
                         std::string(p.from(kChatWords)) + R"()\b).*\b)" +
                         std::string(p.from(kTopicWords)) + R"(\b)",
                     true, {LocalMessage{"$*"}});
    case 12:
      return trigger(
          index, R"(^You (hit|slash|pierce|crush) the )" + kind + " " + noun + R"( \((\d+)\)\.$)",
          true, {LocalMessage{"$1: $2"}});
    case 13: {
      // One noun as a whole word fits the mobs of every kind with it, and "dragon" occurs in chat
      // as well.
      Trigger t =
          trigger(index, R"((?i)\b)" + noun + R"(\b)", true, {PlaySound{"sounds/alert.wav"}});
      if (p.chance(30)) t.color_match = ColorMatch{"#FF5555", std::nullopt};
      return t;
    }
    case 14:
      // The second group takes the item with its kind, so a message can read "rusty sword at 900
      // from Kelwen".
      return trigger(index,
                     R"(^Auction: (\w+) offers (?:a|an) (.+ )" + std::string(p.from(kItemNouns)) +
                         R"() for (\d+) coins\.$)",
                     true, {LocalMessage{"$2 at $3 from $1"}});
    default:
      return trigger(index, "^" + name + R"( (has entered|has left) the game\.$)", true,
                     {send("wave " + name)});
  }
}

Trigger drawn_plain(size_t index, Picker& p) {
  const std::string name = p.from(names());
  // Ten weights, 58 in total, for cases 0 to 8 and the default; the position counts here too.
  switch (p.weighted({8, 8, 8, 6, 3, 6, 6, 6, 6, 1})) {
    case 0:
      return trigger(index, name + " tells you:", false, {PlaySound{"sounds/tell.wav"}});
    case 1:
      return trigger(index, name + " has entered the game.", false, {send("wave " + name)});
    case 2:
      return trigger(index, "The " + mob(p) + " dies.", false, {send("get all corpse")});
    case 3:
      return trigger(index, "You pick up a " + item(p), false, {send("inventory")});
    case 4: {
      Trigger t = trigger(index, "[" + std::string(p.from(kChannels)) + "]", false,
                          {Highlight{std::string(kYellow), {}, false}});
      if (p.chance(30)) t.color_match = ColorMatch{"#FFFF55", std::nullopt};
      return t;
    }
    case 5:
      return trigger(index, name + " arrives from the", false, {send("greet " + name)});
    case 6:
      return trigger(index, std::string(p.from(kStatus)), false, {send("eat bread")});
    case 7:
      return trigger(index, item(p), false, {Highlight{std::string(kCyan), {}, true}});
    case 8:
      // The mob is drawn, but the command is the same in each such trigger: "kill dragon", from
      // the first entry of kMobNouns.
      return trigger(index, mob(p) + " arrives", false,
                     {send("kill " + std::string(kMobNouns[0]))});
    default:
      return trigger(
          index,
          "Exits: " + std::string(p.from(kDirections)) + " " + std::string(p.from(kDirections)),
          false, {LocalMessage{"Exit found"}});
  }
}

// ----- Lines -----

telnet::StyledSegment segment(std::string text, std::string_view fg = {}) {
  telnet::StyledSegment s;
  s.text = std::move(text);
  // An empty fg leaves the field unset: text without a colour of its own.
  if (!fg.empty()) s.fg = std::string(fg);
  return s;
}

std::vector<telnet::StyledSegment> game_line(Picker& p) {
  const std::string name = p.from(names());
  // The weights add up to 95: room text, case 5, makes up about 28 of 95 lines and fighting, case
  // 4, about 18.
  switch (p.weighted({6, 7, 5, 4, 18, 28, 6, 4, 3, 9, 3, 2})) {
    case 0:
      return {segment(name + " tells you: " + chat(p), kMagenta)};
    case 1:
      // The yellow ends at the bracket, so a pattern for "[Gossip] Aldric:" runs across two
      // segments.
      return {segment("[" + std::string(p.from(kChannels)) + "]", kYellow),
              segment(" " + name + ": " + chat(p))};
    case 2:
      return {segment(name + " says '" + chat(p) + "'", kCyan)};
    case 3:
      return {segment(name + " " + std::string(p.from(kEmotes)) + ".")};
    case 4:
      // Two of the five rolls share the first form, so about 40 in 100 fight lines are blows
      // against the player.
      switch (p.below(5)) {
        case 0:
        case 1:
          return {segment("The " + mob(p) + " " + std::string(p.from(kHitsYou)) + " you for " +
                              std::to_string(p.between(1, 80)) + " damage.",
                          kRed)};
        case 2:
          return {segment("You " + std::string(p.from(kYouHit)) + " the " + mob(p) + " (" +
                          std::to_string(p.between(1, 120)) + ").")};
        case 3:
          return {segment("The " + mob(p) + " dies.", kRed)};
        default:
          return {segment("You dodge the attack of the "), segment(mob(p), kRed), segment(".")};
      }
    case 5:
      switch (p.below(4)) {
        case 0:
          return {segment(std::string(p.from(kPlaces)), kCyan)};
        case 1: {
          std::string exits = "Exits:";
          const size_t count = p.between(1, 4);
          for (size_t i = 0; i < count; ++i) exits += " " + std::string(p.from(kDirections));
          return {segment(exits, kGreen)};
        }
        case 2:
          // The article stays "A" before a vowel here and in the lines below; the (?:a|an) in
          // drawn_regex accepts that.
          return {segment(p.chance(50) ? "A " + mob(p) + " is here."
                                       : "A " + item(p) + " lies on the ground.")};
        default:
          return {segment(std::string(p.from(kDescriptions)))};
      }
    case 6:
      // The trailing blank is a segment of its own without a colour, so a prompt's text ends in a
      // space and a pattern can't put its $ directly after ">".
      return {segment("<" + std::to_string(p.between(1, 500)) + "hp " +
                          std::to_string(p.between(0, 300)) + "m " +
                          std::to_string(p.between(0, 200)) + "mv>",
                      kGreen),
              segment(" ")};
    case 7:
      switch (p.below(3)) {
        case 0:
          return {segment("You have " + std::to_string(p.between(0, 99999)) + " gold coins.")};
        case 1:
          return {
              segment("You receive " + std::to_string(p.between(1, 5000)) + " experience points.")};
        default:
          return {segment("You get " + std::to_string(p.between(1, 300)) +
                          " gold coins from the corpse of the " + mob(p) + ".")};
      }
    case 8:
      return {segment(std::string(p.from(kStatus)))};
    case 9:
      switch (p.below(4)) {
        case 0:
          return {segment(name + " arrives from the " + std::string(p.from(kDirections)) + ".")};
        case 1:
          return {segment(name + " leaves " + std::string(p.from(kDirections)) + ".")};
        case 2:
          return {segment("A " + mob(p) + " arrives from the " + std::string(p.from(kDirections)) +
                          ".")};
        default:
          return {
              segment(name + (p.chance(50) ? " has entered the game." : " has left the game."))};
      }
    case 10:
      // Named vectors, since the conditional operator can't choose between two bare brace lists.
      return p.chance(50) ? std::vector{segment("You pick up a " + item(p) + ".")}
                          : std::vector{segment(name + " gives you a " + item(p) + ".")};
    default:
      return {segment("Auction: " + name + " offers a " + item(p) + " for " +
                      std::to_string(p.between(10, 5000)) + " coins.")};
  }
}

}  // namespace

std::vector<Trigger> make_triggers(size_t count) {
  Picker p(kTriggerSeed);
  std::vector<Trigger> out;
  out.reserve(count);
  // count doesn't influence a draw, so 10 triggers are the first 10 of 100; those skip the
  // switching-off below, draw included.
  for (size_t i = 0; i < count; ++i) {
    // Odd places take a regex, even ones a plain pattern, and k counts within the kind: i = 1, 3,
    // 5, 7 and 9 give k = 0 to 4, the fixed examples.
    const bool regex = i % 2 == 1;
    const size_t k = i / 2;
    if (regex) {
      out.push_back(k < 5 ? fixed_regex(i, k) : drawn_regex(i, p));
    } else {
      out.push_back(drawn_plain(i, p));
    }
    // A few triggers are switched off, as in any long-lived profile.
    if (i >= 10 && p.chance(3)) out.back().enabled = false;
  }
  return out;
}

std::vector<GameLine> make_lines(size_t count) {
  Picker p(kLineSeed);
  std::vector<GameLine> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    GameLine line;
    line.segments = game_line(p);
    // The text is made from the segments, so the two describe the same line; match_triggers takes
    // both.
    line.text = telnet::plain_text(line.segments);
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace korvath::bench
