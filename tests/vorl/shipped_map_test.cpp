// The map that ships with the program: the build writes the sample game's village
// into "vorl-data" beside the program. Checked against the game's own world table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/fixed_paths.h"
#include "vorl/map_db.h"
#include "vorl/nearest_room.h"
#include "vorl/npc_search.h"
#include "vorl/room_queries.h"
#include "vorl/search_queries.h"
#include "world.h"

namespace korvath::vorl {
namespace {

namespace fs = std::filesystem;
using sample_game::room_identifier;
using sample_game::World;

// Holds the game's world beside the map file made from it, so that each test can compare the two
// directly. The file must already have been built, since nothing here writes it, and each test
// opens it anew.
class ShippedMap : public ::testing::Test {
 protected:
  // Static because it runs as the initializer of db_ and needs no other member. It returns a
  // value, which rules out gtest's ASSERT macros, so a file that does not open is reported by
  // throwing.
  static MapDb open_shipped() {
    const fs::path path = fs::path(KORVATH_BINARY_DIR) / kMapDataFolder / kMapDbFileName;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    Result<MapDb> db = open_map_db(path.string());
    if (!db) throw std::runtime_error(db.error());
    return std::move(*db);
  }
  // The id of the world's room with this name.
  std::string id_of(std::string_view name) const {
    for (const auto& [id, room] : world_.rooms()) {
      if (room.name == name) return room_identifier(id);
    }
    // Throwing makes a renamed room fail by name here, instead of passing an empty id on to a
    // lookup.
    throw std::runtime_error("no room " + std::string(name));
  }

  World world_;
  MapDb db_ = open_shipped();
};

TEST_F(ShippedMap, EveryRoomOfTheGameWithItsExitsAndPeople) {
  for (const auto& [id, room] : world_.rooms()) {
    const std::string room_id = room_identifier(id);
    ASSERT_EQ(room_id.size(), 40u);
    std::optional<RoomInfo> info = get_room_info(db_, room_id);
    ASSERT_TRUE(info.has_value()) << room.name;
    EXPECT_EQ(info->room.room_short, room.name);
    EXPECT_EQ(info->room.room_type, room.environment);
    EXPECT_EQ(info->room.map_id, 1);
    // The expected exits follow the world's own order and have guessed 0. The vectors are compared
    // element by element, so the file must give the exits back in that same order.
    std::vector<RoomExit> exits;
    for (const auto& [direction, target] : room.exits) {
      exits.push_back({room_id, room_identifier(target), std::string(sample_game::direction_name(direction)), 0});
    }
    EXPECT_EQ(info->exits, exits) << room.name;
    // Stops the test on a mismatch, because the loop below indexes info->npcs by the positions of
    // room.npcs.
    ASSERT_EQ(info->npcs.size(), room.npcs.size()) << room.name;
    for (size_t i = 0; i < room.npcs.size(); ++i) {
      EXPECT_EQ(info->npcs[i].npc_name, world_.npc(room.npcs[i]).name);
    }
    // A room link carries a prefix of the id, in either letter case.
    std::string prefix = room_id.substr(0, 6);
    // The answer must be this very room, so the check also fails if another room sharing these six
    // characters were found first.
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), ::toupper);
    EXPECT_EQ(lookup_room_prefix(db_, prefix), info->room);
    // Each room has a place of its own on the map.
    EXPECT_EQ(find_nearest_room(db_, 1, info->room.xpos, info->room.ypos, 0), info->room);
  }
  std::optional<MapRoom> square = lookup_room(db_, id_of("The Village Square"));
  std::optional<MapRoom> store = lookup_room(db_, id_of("The General Store"));
  // Both are dereferenced below, so a missing room has to end the test here.
  ASSERT_TRUE(square && store);
  EXPECT_EQ(store->xpos, square->xpos);
  EXPECT_LT(store->ypos, square->ypos);  // north is up
}

TEST_F(ShippedMap, StartUpOpensItBesideTheProgram) {
  testing::FixedPaths paths;
  // Only the resource folder is set, and no path is passed in, so the start-up code has to find
  // the data folder below it by itself.
  paths.resource = fs::path(KORVATH_BINARY_DIR);  // the program's folder
  std::optional<MapDb> db = open_startup_map_db(std::nullopt, paths);
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(lookup_room(*db, id_of("The Village Square")), lookup_room(db_, id_of("The Village Square")));
  // The comparison above would also hold if both lookups found nothing, so this one asks for a
  // real room.
  EXPECT_TRUE(lookup_room(*db, id_of("The Village Square")).has_value());
}

// Takes each ordered pair of rooms, a room with itself included, and walks the route in the game's
// world instead of trusting the map. This proves that the exits lead to the goal, not that the
// route is the shortest.
TEST_F(ShippedMap, EveryRouteWalksThroughTheGame) {
  for (const auto& [from, start] : world_.rooms()) {
    for (const auto& [to, goal] : world_.rooms()) {
      std::optional<std::vector<std::string>> route =
          db_.routes()->find_path(room_identifier(from), room_identifier(to));
      ASSERT_TRUE(route.has_value()) << start.name << " -> " << goal.name;
      int at = from;
      for (const std::string& exit : *route) {
        const std::optional<sample_game::Direction> direction = sample_game::parse_direction(exit);
        // The order of the two tests matters: the direction is dereferenced only once it has
        // parsed. The check also keeps the at() below from throwing, since the exit is then known
        // to exist in the current room.
        ASSERT_TRUE(direction && world_.room(at).exits.contains(*direction)) << exit;
        at = world_.room(at).exits.at(*direction);
      }
      EXPECT_EQ(at, to) << start.name << " -> " << goal.name;
    }
  }
  // Pins one answer down exactly, exit texts and length included, which the walk above leaves
  // open.
  EXPECT_EQ(db_.routes()->find_path(id_of("The General Store"), id_of("The Bell Tower")),
            (std::vector<std::string>{"south", "up"}));
}

TEST_F(ShippedMap, SearchesFindRoomsWaresAndPeople) {
  const std::string square = id_of("The Village Square");
  // The query is in small letters and the room's name has a capital, so the match must ignore
  // case.
  std::vector<MapRoom> rooms = search_rooms(db_, "garden", square);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].room_id, id_of("The Moonlit Garden"));

  std::vector<ItemInfo> items = search_items(db_, "lamp", square);
  ASSERT_EQ(items.size(), 1u);
  // Weight-like and price-like numbers are compared as text, and an item without a find note has
  // an empty one.
  EXPECT_EQ(items[0], (ItemInfo{"a brass lamp", "A brass oil lamp, polished bright.", "2", "15", ""}));
  // at() throws on an empty result, so a missing coin fails the test instead of reading past the
  // end.
  EXPECT_EQ(search_items(db_, "coin", std::nullopt).at(0).special_find_note,
            "On the ground in The Village Square.");

  std::vector<ItemLocation> sellers = get_item_locations(db_, "a coil of rope", square);
  ASSERT_EQ(sellers.size(), 1u);
  EXPECT_EQ(sellers[0].room_id, id_of("The General Store"));
  // The price is text here too, as in the item search.
  EXPECT_EQ(sellers[0].sale_price, "8");

  // Two names contain "keeper". The location "inn" has to bring the one in The Drowsy Inn to the
  // front, although the player is in the square.
  std::vector<NpcInfo> npcs = search_npcs(db_, "keeper", square, std::string("inn"));
  ASSERT_EQ(npcs.size(), 2u);
  EXPECT_EQ(npcs[0].npc_name, "the innkeeper");
  EXPECT_EQ(npcs[0].room_id, id_of("The Drowsy Inn"));
}

}  // namespace
}  // namespace korvath::vorl
