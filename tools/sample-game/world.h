// The sample game's world: a small village of rooms joined by exits, with things on
// the floor, people and animals, a shop and one feature per room worth a closer look.
// One World per server, used only on the server's single I/O thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvath::sample_game {

enum class Direction { North, South, East, West, Up, Down };

// "n" or "north" (any letter case) to a direction.
std::optional<Direction> parse_direction(std::string_view word);
std::string_view direction_name(Direction direction);   // "north"
std::string_view direction_short(Direction direction);  // "n"

// A room's id in the map database and in room links ("korvath://" and a prefix of
// it): 40 lower-case hexadecimal digits, fixed by the room's number.
std::string room_identifier(int room);

struct Item {
  std::string name;  // "a brass lamp"
  std::vector<std::string> keywords;
  double weight = 0;
  int value = 0;
  std::string description;
};

struct Npc {
  std::string name;
  std::vector<std::string> keywords;
  std::string description;
  std::string consider;  // what "consider" tells about it
};

// A thing in a room's description that is a command link when markup is on.
struct Feature {
  std::string before;  // text before the link, may hold SGR sequences
  std::string link;    // the link text
  std::string after;
  std::string href;    // commands, "|"-separated
  std::string hint;    // tooltip, then one label per command, "|"-separated
  std::vector<std::string> keywords;
  std::string description;  // what "look" at it shows
};

struct ShopCategory {
  std::string name;
  std::vector<int> items;
};

struct Room {
  int id = 0;
  std::string name;
  std::string area;
  std::string environment;
  std::vector<std::string> description;  // lines with SGR sequences
  Feature feature;
  std::map<Direction, int> exits;
  std::vector<int> npcs;
  std::vector<int> floor;  // items lying here
  std::vector<ShopCategory> shop;
};

class World {
 public:
  World();

  int start_room() const { return 1; }
  Room& room(int id) { return rooms_.at(id); }
  const Room& room(int id) const { return rooms_.at(id); }
  const Item& item(int id) const { return items_.at(id); }
  const Npc& npc(int id) const { return npcs_.at(id); }
  const std::map<int, Room>& rooms() const { return rooms_; }
  const std::vector<Item>& items() const { return items_; }
  const std::vector<Npc>& npcs() const { return npcs_; }

  // The first of ids whose item matches the words: its whole name, a keyword, or
  // words ending in a keyword ("the brass lamp"). Letter case is ignored.
  std::optional<int> find_item(const std::vector<int>& ids, std::string_view words) const;
  std::optional<int> find_npc(const Room& room, std::string_view words) const;
  std::optional<int> find_shop_item(const Room& room, std::string_view words) const;
  bool matches_feature(const Room& room, std::string_view words) const;

 private:
  std::map<int, Room> rooms_;
  std::vector<Item> items_;
  std::vector<Npc> npcs_;
};

}  // namespace korvath::sample_game
