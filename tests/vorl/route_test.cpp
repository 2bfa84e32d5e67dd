/*
 * Checks route finding over the stored exits and the choice of the nearest room, on map files made
 * for each test. Small maps written by hand pin down ties, rows with missing values and the limit
 * of 500 exits. A large random map is then answered both by the database's route graph and by a
 * plain search over the same rows. The two must agree exit for exit, so the order in which rows
 * are read matters as well as the length of a route.
 */
#include "vorl/nearest_room.h"
#include "vorl/route_graph.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include "map_fixture.h"
#include "vorl/map_file_writer.h"

namespace korvath::vorl {
namespace {

using testing::MapFile;
using Route = std::optional<std::vector<std::string>>;

Route find_path(MapDb& db, std::string_view from, std::string_view to) {
  return db.routes()->find_path(from, to);
}

TEST(FindPath, ShortestRoutesOverStoredExits) {
  MapFile file;
  MapDb db = file.open();
  struct Case {
    const char* from;
    const char* to;
    Route route;
  };
  // No value means that there is no route, while an empty list means that the start is the goal.
  // The last case holds even for an id found nowhere, and ZZ shows that a start needs exit rows
  // but no row in rooms.
  const Case cases[] = {
      {"A1", "B1", std::vector<std::string>{"east"}},
      // Through B1's guessed-NULL "alley" (two exits) rather than south/down.
      {"A1", "D1", std::vector<std::string>{"east", "alley"}},
      {"A1", "E2", std::vector<std::string>{"east", "alley", "portal"}},
      {"E2", "A1", std::nullopt},  // one-way portal, no exits from E2
      {"A1", "a1x", std::nullopt},
      {"a1", "B1", std::nullopt},  // ids are case-sensitive
      {"ZZ", "B1", std::vector<std::string>{"ghost", "east"}},
      {"nowhere", "nowhere", std::vector<std::string>{}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_path(db, c.from, c.to), c.route) << c.from << c.to;
}

TEST(FindPath, FirstReadExitWinsAmongEqualRoutes) {
  MapFile file(
      "INSERT INTO room_exits VALUES ('A','B','first',0),('A','B','second',0),"
      "('A','C','c',0),('B','D','viaB',0),('C','D','viaC',0),('A','A','loop',0),"
      "(NULL,'D','x',0),('A',NULL,'x',0),('A','D',NULL,0),('A','D',X'35',0);");
  MapDb db = file.open();
  EXPECT_EQ(find_path(db, "A", "B"), (Route{{"first"}}));
  // Four rows with a NULL or a blob also start at A or end at D. Had one of the last two counted,
  // D would be one exit away instead of two. B is reached before C, so viaB wins over viaC.
  EXPECT_EQ(find_path(db, "A", "D"), (Route{{"first", "viaB"}}));
}

// One-way exits in a line: e0 leads from r0 to r1, e1 from r1 to r2 and so on, so 501 exits end at
// r501.
std::string chain_sql(int exits) {
  std::string sql = "INSERT INTO room_exits VALUES ";
  for (int i = 0; i < exits; ++i) {
    if (i > 0) sql += ",";
    sql += "('r" + std::to_string(i) + "','r" + std::to_string(i + 1) + "','e" +
           std::to_string(i) + "',0)";
  }
  return sql + ";";
}

TEST(FindPath, RoutesEndAtFiveHundredExits) {
  MapFile file(chain_sql(501));
  MapDb db = file.open();
  Route five_hundred = find_path(db, "r0", "r500");
  ASSERT_TRUE(five_hundred.has_value());
  EXPECT_EQ(five_hundred->size(), 500u);
  EXPECT_EQ(five_hundred->front(), "e0");
  EXPECT_EQ(five_hundred->back(), "e499");
  // r501 lies 501 exits from r0 but 500 from r1, so the length of the route decides and not the
  // goal.
  EXPECT_EQ(find_path(db, "r0", "r501"), std::nullopt);
  EXPECT_EQ(find_path(db, "r1", "r501")->size(), 500u);
}

TEST(FindPath, NoExitTableMeansNoRoute) {
  MapFile file("DROP TABLE room_exits;");
  MapDb db = file.open();
  EXPECT_EQ(find_path(db, "A", "B"), std::nullopt);
  // A room's route to itself needs no exits and so no table.
  EXPECT_EQ(find_path(db, "A", "A"), (Route{std::vector<std::string>{}}));
}

// A plain breadth-first search over the exit rows as stored, level by level, the
// first room to reach another being its way in: the reference for the graph.
class ReferenceRoutes {
 public:
  // Keeps the rows of each room in the order SQLite returns them, which settles ties later. The
  // columns are dereferenced unchecked, so this suits maps without NULLs in them, such as the one
  // write_tangled_map makes.
  explicit ReferenceRoutes(const MapDb& db) {
    std::optional<Statement> stmt = Statement::prepare(db, "SELECT room_id, connect_id, exit FROM room_exits");
    while (stmt && stmt->step() == Statement::Step::Row) {
      adjacency_[*stmt->text(0)].emplace_back(*stmt->text(1), *stmt->text(2));
    }
  }

  Route find_path(const std::string& from, const std::string& to) const {
    if (from == to) return std::vector<std::string>{};
    // The start is entered with an empty way in, so that a loop back to it is not taken for a new
    // room.
    std::unordered_map<std::string, std::pair<std::string, std::string>> way_in{{from, {}}};
    std::deque<std::string> queue{from};
    // Each round adds one exit to the routes, so 500 rounds reach goals up to 500 exits away.
    // Finishing a round after the goal was met changes nothing, since a way in is not overwritten.
    for (int level = 0; !queue.empty() && level < 500 && !way_in.contains(to); ++level) {
      // The size is taken once, before the round: rooms pushed meanwhile belong to the next level.
      for (size_t n = queue.size(); n > 0; --n) {
        const std::string room = queue.front();
        queue.pop_front();
        const auto exits = adjacency_.find(room);
        if (exits == adjacency_.end()) continue;
        for (const auto& [next, exit] : exits->second) {
          if (way_in.try_emplace(next, room, exit).second) queue.push_back(next);
        }
      }
    }
    if (!way_in.contains(to)) return std::nullopt;
    std::vector<std::string> route;
    // Walks back from the goal to the start, which gives the exits last to first; they are turned
    // round on return.
    for (std::string room = to; room != from; room = way_in.at(room).first) {
      route.push_back(way_in.at(room).second);
    }
    return std::vector<std::string>(route.rbegin(), route.rend());
  }

 private:
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> adjacency_;
};

// A tangled map: 900 rooms (some ids differing only in letter case) joined by
// random exits from a few texts, so equal routes, duplicate rows, several exits to
// one room, self-loops and one-way exits abound; and a 520-room chain hanging off
// it, so some routes are longer than 500 exits.
std::vector<std::string> write_tangled_map(const std::filesystem::path& path) {
  // The standard fixes the output of mt19937 for a given seed, so each run builds the same map.
  std::mt19937 random(7);
  std::vector<std::string> ids;
  // Every tenth id repeats the number before it with a capital letter: i = 8 gives "r8" and i = 9
  // gives "R8".
  for (int i = 0; i < 900; ++i) ids.push_back((i % 10 == 9 ? "R" : "r") + std::to_string(i % 10 == 9 ? i - 1 : i));
  const char* texts[] = {"north", "south", "east", "west", "up", "down", "enter"};
  Result<MapFileWriter> writer = MapFileWriter::create(path);
  if (!writer) throw std::runtime_error(writer.error());
  for (int i = 0; i < 2400; ++i) {
    // Braces evaluate their parts from left to right, so the three draws fall in a fixed order; in
    // the arguments of a function call they might not.
    writer->add(RoomExit{ids[random() % ids.size()], ids[random() % ids.size()], texts[random() % 7], 0});
  }
  // The chain starts at r0, which makes chain499 exactly 500 exits away from it and chain500 one
  // too many. The "back" exits let routes lead out of the chain too.
  std::string previous = ids[0];
  for (int i = 0; i < 520; ++i) {
    ids.push_back("chain" + std::to_string(i));
    writer->add(RoomExit{previous, ids.back(), "on", 0});
    writer->add(RoomExit{ids.back(), previous, "back", 0});
    previous = ids.back();
  }
  if (Status done = writer->finish(); !done) throw std::runtime_error(done.error());
  return ids;
}

TEST(FindPath, AnswersEqualABreadthFirstSearchOverTheRows) {
  testing::ScratchDir dir;
  const std::vector<std::string> ids = write_tangled_map(dir / "_vorlmap_database.db");
  Result<MapDb> db = open_map_db((dir / "_vorlmap_database.db").string());
  ASSERT_TRUE(db.ok());
  const ReferenceRoutes reference(*db);

  std::mt19937 random(11);
  std::map<std::string, int> outcomes;
  for (int i = 0; i < 400; ++i) {
    const std::string& from = ids[random() % ids.size()];
    // Eight of the 400 goals are an id that no row holds, so some searches must run dry.
    const std::string to = i % 50 == 0 ? "nowhere" : ids[random() % ids.size()];
    const Route expected = reference.find_path(from, to);
    EXPECT_EQ(db->routes()->find_path(from, to), expected) << from << " -> " << to;
    ++outcomes[!expected ? "none" : expected->size() > 1 ? "long" : "short"];
  }
  // The pairs cover found routes of many exits and missing ones alike.
  EXPECT_GT(outcomes["long"], 100);
  // Only 8 misses are certain from "nowhere", so the rest must come from real rooms out of reach
  // or too far off.
  EXPECT_GT(outcomes["none"], 20);
}

TEST(FindNearestRoom, SquareWindowAndEuclideanDistance) {
  MapFile file(
      "INSERT INTO rooms VALUES ('diag',1,3,3,'d','t'),('axis',1,4,0,'a','t'),"
      "('other',2,0,0,'o','t'),('edge',1,-4,-4,'e','t'),('tie',1,-4,0,'t2','t'),"
      "('bad',1,0,1,'b',NULL),('far',1,100,100,'f','t');");
  MapDb db = file.open();
  struct Case {
    int64_t map, x, y, r;
    std::optional<std::string> room;
  };
  // A room must lie within r on both axes, and the least dx*dx + dy*dy then wins. In the first
  // case bad is only 1 away, but its NULL type rules it out and the search goes on to axis. From
  // -8,-8 the room edge is 4 off on each axis, about 5.7 in a straight line, and still counts.
  // With INT64_MAX, x + r does not fit in 64 bits, and the answer must be no room.
  const Case cases[] = {
      {1, 0, 0, 4, "axis"},        // 16 beats diag's 18; axis is read before tie
      {1, 0, 0, 2, std::nullopt},  // bad is the only room in reach and does not convert
      {1, 3, 3, 0, "diag"},
      {1, 3, 4, 0, std::nullopt},
      {1, 0, 0, -1, std::nullopt},
      {1, -8, -8, 4, "edge"},      // exactly on the square's edge
      {2, 1, 1, 1, "other"},
      {3, 0, 0, 1000, std::nullopt},
      {1, INT64_MAX, INT64_MAX, INT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<MapRoom> room = find_nearest_room(db, c.map, c.x, c.y, c.r);
    EXPECT_EQ(room ? std::optional<std::string>(room->room_id) : std::nullopt, c.room)
        << c.map << " " << c.x << "," << c.y << " r" << c.r;
  }
}

}  // namespace
}  // namespace korvath::vorl
