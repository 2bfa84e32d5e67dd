// The village: five rooms, each coloured in its own way (16 colours, 256 colours,
// 24-bit colours, italic and underline, backgrounds) so a client sees every form.
#include "world.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "text.h"

namespace korvath::sample_game {
namespace {

// Builds the fixed village in memory and turns the words a player types into the ids of things in
// it. The constructor fills the item and npc tables first, then the rooms, which refer to both
// tables by position and to one another by room number. The find functions and the feature test
// share one matching rule and differ only in the candidates they offer it. Direction names and
// room identifiers are computed without a World, so they stay the same whichever instance is in
// use.
struct DirectionNames {
  Direction direction;
  std::string_view name;
  std::string_view abbreviation;
};

// Rows must stand in the order of the Direction enumerators, because direction_name and
// direction_short use the enum value as an index. Swapping two rows would leave parse_direction
// right but make those two return the wrong word.
constexpr std::array<DirectionNames, 6> kDirections{{
    {Direction::North, "north", "n"},
    {Direction::South, "south", "s"},
    {Direction::East, "east", "e"},
    {Direction::West, "west", "w"},
    {Direction::Up, "up", "u"},
    {Direction::Down, "down", "d"},
}};

// Whether words name a thing: its whole name, one of its keywords, or words whose
// last one is a keyword ("the brass lamp"). Letter case is ignored.
bool matches(std::string_view name, const std::vector<std::string>& keywords,
             std::string_view words) {
  // Only the player's words and the name are folded to lower case. Keywords are compared as
  // stored, so one written with a capital would never match.
  const std::string wanted = lower_case(trimmed(words));
  // Blank input names nothing; callers get no match rather than the first candidate.
  if (wanted.empty()) return false;
  if (wanted == lower_case(name)) return true;
  // For "the brass lamp" the full name "a brass lamp" differs, but the text after the last blank
  // is "lamp", a keyword, so it matches. The words before the last one are not checked: "red lamp"
  // matches as well.
  const auto space = wanted.rfind(' ');
  const std::string last = space == std::string::npos ? wanted : wanted.substr(space + 1);
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](const std::string& k) { return k == wanted || k == last; });
}

}  // namespace

// The word is not trimmed here, unlike in matches, so " n" yields no direction while "N" yields
// North.
std::optional<Direction> parse_direction(std::string_view word) {
  const std::string wanted = lower_case(word);
  for (const auto& d : kDirections) {
    if (wanted == d.name || wanted == d.abbreviation) return d.direction;
  }
  return std::nullopt;
}

std::string_view direction_name(Direction direction) {
  return kDirections[static_cast<std::size_t>(direction)].name;
}

std::string_view direction_short(Direction direction) {
  return kDirections[static_cast<std::size_t>(direction)].abbreviation;
}

// The key text and the number alone decide the result, so separate programs agree on a room's id
// without sharing data. Changing the text changes all ids, and a map database written earlier
// would no longer fit the game.
std::string room_identifier(int room) {
  const std::string key = "Korvath Village room " + std::to_string(room);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // SHA-1 gives 20 bytes and each becomes two digits, high half first: byte 0xa7 adds "a7", for 40
  // digits in all.
  for (unsigned int i = 0; i < size; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0xf];
  }
  return id;
}

World::World() {
  // An item's id is its position here, from 0 for the coin to 6 for the key. Add new items at the
  // end; an insertion in the middle would shift the ids that the floor and shop lists below use.
  items_ = {
      {"a copper coin", {"coin", "copper"}, 0.1, 1, "A worn coin with a crown on one side."},
      {"a brass lamp", {"lamp", "brass"}, 2.0, 15, "A brass oil lamp, polished bright."},
      {"a coil of rope", {"rope", "coil"}, 5.0, 8, "Fifty feet of good hemp rope."},
      {"a tin lantern", {"lantern", "tin"}, 3.0, 12, "A tin lantern with a little glass door."},
      {"a bar of lavender soap", {"soap", "bar"}, 0.5, 3, "It smells of summer fields."},
      {"a pewter mug", {"mug", "pewter"}, 1.0, 4, "A dented mug, still smelling of cider."},
      {"a silver key", {"key", "silver"}, 0.2, 30, "A small silver key with a rose on its bow."},
  };
  // Ids are positions here too. Two entries share the keyword "keeper", which stays unambiguous
  // because find_npc looks in one room and they stand in different ones.
  npcs_ = {
      {"a town crier", {"crier", "town"}, "A stout man in a red coat, bell in hand.",
       "The crier looks loud but harmless."},
      {"the shopkeeper", {"shopkeeper", "keeper"}, "A thin woman with ink on her fingers.",
       "She would win any haggle, but never a fight."},
      {"the innkeeper", {"innkeeper", "keeper"}, "A round, cheerful man wiping a tankard.",
       "He has thrown out bigger folk than you."},
      {"a black cat", {"cat", "black"}, "A sleek black cat with one white paw.",
       "It ignores you with great skill."},
      {"a raven", {"raven", "bird"}, "A glossy raven perched on a beam, head tilted.",
       "It eyes your shiny things."},
  };

  Room square;
  square.id = 1;
  square.name = "The Village Square";
  square.area = "Korvath Village";
  square.environment = "town";
  square.description = {
      "\x1b[32mCobblestones\x1b[0m ring a \x1b[1;34mdeep blue fountain\x1b[0m where "
      "\x1b[36mwater\x1b[0m splashes over a \x1b[33mbronze\x1b[0m statue.",
      "Lanterns of \x1b[31mred\x1b[0m, \x1b[35mmagenta\x1b[0m and \x1b[1;33mgold\x1b[0m paper "
      "sway on strings between the \x1b[90mgrey\x1b[0m houses.",
  };
  // The hint holds one part more than there are commands: the tooltip, then a label for "read
  // signpost" and one for "look signpost".
  square.feature = {"A ", "weathered signpost", " points the way to the shops.",
                    "read signpost|look signpost", "The signpost|Read the signpost|Look at it",
                    {"signpost", "sign", "post"},
                    "It reads: North, the General Store. East, the Drowsy Inn. "
                    "South, the Moonlit Garden. Up, the Bell Tower."};
  // Exits are one-way entries, so the way back is set in the target room. The map tool also needs
  // distinct grid cells: with the square at (0,0), the store lands on (0,-1) and the tower, up
  // being north-east, on (1,-1). A new room east of the store would collide with the tower.
  square.exits = {{Direction::North, 2}, {Direction::East, 3}, {Direction::South, 4},
                  {Direction::Up, 5}};
  square.npcs = {0};
  square.floor = {0};

  Room store;
  store.id = 2;
  store.name = "The General Store";
  store.area = "Korvath Village";
  store.environment = "shop";
  store.description = {
      "\x1b[38;5;130mOak shelves\x1b[0m sag under \x1b[38;5;214mcoils of rope\x1b[0m, "
      "\x1b[38;5;250mtin lanterns\x1b[0m and jars of \x1b[38;5;141mlavender soap\x1b[0m.",
      "A board behind the counter is chalked \x1b[38;5;231;48;5;236m white on slate "
      "\x1b[0m in a neat \x1b[38;5;45mhand\x1b[0m.",
  };
  // With a single command the hint is just the tooltip, without a label after it.
  store.feature = {"Type ", "list", " to see the wares.", "list", "See what is for sale",
                   {"board", "chalk"}, "It says: Honest prices. No credit. No cats."};
  store.exits = {{Direction::South, 1}};
  store.npcs = {1};
  // Wares are item ids grouped by category: lamp and lantern, then rope and soap. None of them
  // also lies on a floor.
  store.shop = {{"lighting", {1, 3}}, {"supplies", {2, 4}}};

  Room inn;
  inn.id = 3;
  inn.name = "The Drowsy Inn";
  inn.area = "Korvath Village";
  inn.environment = "inn";
  inn.description = {
      "\x1b[38;2;255;140;0mFirelight\x1b[0m dances across \x1b[38;2;139;69;19mdark timber "
      "beams\x1b[0m and \x1b[38;2;218;165;32mpolished brass\x1b[0m.",
      "The air smells of \x1b[38;2;205;92;92mspiced cider\x1b[0m and "
      "\x1b[48;2;40;40;60m\x1b[38;2;112;128;144mwood smoke\x1b[0m.",
  };
  inn.feature = {"A ", "chalked menu", " hangs above the bar.", "read menu", "The menu|Read it",
                 {"menu"}, "Cider, two coins. Stew, three coins. A bed, five coins."};
  inn.exits = {{Direction::West, 1}};
  inn.npcs = {2};
  inn.floor = {5};

  Room garden;
  garden.id = 4;
  garden.name = "The Moonlit Garden";
  garden.area = "Korvath Village";
  garden.environment = "garden";
  // Codes 23 and 24 end only italic and underline, whereas 0 resets colours and styles together.
  garden.description = {
      "\x1b[3mSilver moonlight\x1b[23m falls on \x1b[38;5;77mclipped hedges\x1b[0m and "
      "\x1b[38;2;230;230;250mpale roses\x1b[0m.",
      "A \x1b[4mnarrow path\x1b[24m winds between \x1b[1;35mfoxgloves\x1b[0m and "
      "\x1b[1;3;4mwhispering reeds\x1b[0m.",
  };
  garden.feature = {"An old ", "stone bench", " waits under the willow.", "look bench",
                    "The bench|Look at it", {"bench", "stone"},
                    "Someone has carved two initials into the seat."};
  garden.exits = {{Direction::North, 1}};
  garden.npcs = {3};
  garden.floor = {6};

  Room tower;
  tower.id = 5;
  tower.name = "The Bell Tower";
  tower.area = "Korvath Village";
  tower.environment = "tower";
  tower.description = {
      "\x1b[1;37;44m Wind \x1b[0m whistles through the \x1b[97;100mgrey stones\x1b[0m of "
      "the old tower.",
      "Far below, the \x1b[38;5;208mlanterns\x1b[0m of the square glow like "
      "\x1b[38;2;255;215;0members\x1b[0m.",
  };
  tower.feature = {"A great ", "bronze bell", " hangs from the rafters.",
                   "ring bell|look bell", "The bell|Ring it|Look at it", {"bell", "bronze"},
                   "Green with age, and big enough to sit in."};
  tower.exits = {{Direction::Down, 1}};
  tower.npcs = {4};

  // The loop goes over pointers because elements of an initializer list are const and rooms held
  // there would be copied, not moved. The locals are spent afterwards. Ids must be unique, as
  // emplace ignores a second room with the same id.
  for (Room* r : {&square, &store, &inn, &garden, &tower}) rooms_.emplace(r->id, std::move(*r));
}

// List order decides between several matches. The result is the item's id, not its place in ids;
// an id outside the table makes at() throw.
std::optional<int> World::find_item(const std::vector<int>& ids, std::string_view words) const {
  for (int id : ids) {
    if (matches(items_.at(id).name, items_.at(id).keywords, words)) return id;
  }
  return std::nullopt;
}

std::optional<int> World::find_npc(const Room& room, std::string_view words) const {
  for (int id : room.npcs) {
    if (matches(npcs_.at(id).name, npcs_.at(id).keywords, words)) return id;
  }
  return std::nullopt;
}

// Categories are tried in order: "tin lantern" fails on item 1 and returns 3 from the first one. A
// room without a shop has no categories and gives no result.
std::optional<int> World::find_shop_item(const Room& room, std::string_view words) const {
  for (const auto& category : room.shop) {
    if (auto id = find_item(category.items, words)) return id;
  }
  return std::nullopt;
}

// The link text serves as the full name, so "weathered signpost" and "sign" both match in the
// square.
bool World::matches_feature(const Room& room, std::string_view words) const {
  return matches(room.feature.link, room.feature.keywords, words);
}

}  // namespace korvath::sample_game
