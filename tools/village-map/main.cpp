// village-map: writes the map database of the sample game's village, read from the
// game's own world table, so the shipped map and the game never disagree.
//   village-map OUTPUT   (the file is replaced whole, or left as it was on failure)
// Rooms keep their area as the map (numbered in order of first appearance) and
// get grid positions by walking the exits from the start room; a room the walk
// cannot reach, or two rooms on one position, stop the run with an error.
#include <algorithm>
#include <charconv>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "vorl/map_file_writer.h"
#include "world.h"

namespace korvath::sample_game {
namespace {

constexpr int kCellSize = 20;  // map units between neighbouring rooms

struct Cell {
  int x = 0;
  int y = 0;
  auto operator<=>(const Cell&) const = default;
};

// One step through an exit. Up is drawn to the north-east and down to the
// south-west, so a room above another stands beside it.
Cell step(Cell from, Direction direction) {
  switch (direction) {
    case Direction::North: return {from.x, from.y - 1};
    case Direction::South: return {from.x, from.y + 1};
    case Direction::East: return {from.x + 1, from.y};
    case Direction::West: return {from.x - 1, from.y};
    case Direction::Up: return {from.x + 1, from.y - 1};
    case Direction::Down: return {from.x - 1, from.y + 1};
  }
  return from;
}

using Layout = std::map<int, Cell>;  // room number to position

// Positions by walking the exits breadth-first from the start room.
Result<Layout> lay_out(const World& world) {
  Layout cells{{world.start_room(), Cell{}}};
  std::map<Cell, int> taken{{Cell{}, world.start_room()}};
  std::deque<int> queue{world.start_room()};
  for (; !queue.empty(); queue.pop_front()) {
    for (const auto& [direction, target] : world.room(queue.front()).exits) {
      if (cells.contains(target)) continue;
      const Cell cell = step(cells.at(queue.front()), direction);
      if (const auto [other, fresh] = taken.emplace(cell, target); !fresh) {
        return make_error("rooms " + std::to_string(other->second) + " and " +
                          std::to_string(target) + " would share a position");
      }
      cells.emplace(target, cell);
      queue.push_back(target);
    }
  }
  for (const auto& [id, room] : world.rooms()) {
    if (!cells.contains(id)) return make_error("room " + std::to_string(id) + " cannot be reached");
  }
  return cells;
}

std::string number_text(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

Status write_village_map(const World& world, const std::string& path) {
  KORVATH_TRY(const Layout cells, lay_out(world));
  Cell corner = cells.begin()->second;
  for (const auto& [id, cell] : cells) corner = {std::min(corner.x, cell.x), std::min(corner.y, cell.y)};

  KORVATH_TRY(vorl::MapFileWriter map, vorl::MapFileWriter::create(path));
  std::map<std::string, int64_t> map_ids;  // area name to map number
  std::map<int, std::string> found_in;     // item to the room it lies in
  for (const auto& [id, room] : world.rooms()) {
    const int64_t map_id = map_ids.emplace(room.area, map_ids.size() + 1).first->second;
    const Cell cell = cells.at(id);
    const std::string room_id = room_identifier(id);
    map.add(vorl::MapRoom{room_id, map_id, (cell.x - corner.x + 1) * kCellSize,
                          (cell.y - corner.y + 1) * kCellSize, room.name, room.environment});
    for (const auto& [direction, target] : room.exits) {
      map.add(vorl::RoomExit{room_id, room_identifier(target), std::string(direction_name(direction)), 0});
    }
    for (int npc : room.npcs) {
      map.add(vorl::NpcInfo{"npc" + std::to_string(npc + 1), map_id, world.npc(npc).name, room_id});
    }
    for (const ShopCategory& category : room.shop) {
      for (int item : category.items) {
        map.add(vorl::ShopItem{room_id, world.item(item).name, std::to_string(world.item(item).value)});
      }
    }
    for (int item : room.floor) found_in.emplace(item, room.name);
  }
  for (size_t i = 0; i < world.items().size(); ++i) {
    const Item& item = world.items()[i];
    const auto lies_in = found_in.find(static_cast<int>(i));
    map.add(vorl::ItemInfo{item.name, item.description, number_text(item.weight),
                           std::to_string(item.value),
                           lies_in == found_in.end() ? "" : "On the ground in " + lies_in->second + "."});
  }
  return map.finish();
}

}  // namespace
}  // namespace korvath::sample_game

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: village-map OUTPUT\n";
    return 2;
  }
  const korvath::sample_game::World world;
  if (korvath::Status done = korvath::sample_game::write_village_map(world, argv[1]); !done) {
    std::cerr << "village-map: " << done.error() << "\n";
    return 1;
  }
  return 0;
}
