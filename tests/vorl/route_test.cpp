#include "vorl/route_queries.h"

#include <gtest/gtest.h>

#include "map_fixture.h"

namespace korvath::vorl {
namespace {

using testing::MapFile;
using Route = std::optional<std::vector<std::string>>;

TEST(FindPath, ShortestRoutesOverStoredExits) {
  MapFile file;
  MapDb db = file.open();
  struct Case {
    const char* from;
    const char* to;
    Route route;
  };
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
  EXPECT_EQ(find_path(db, "A", "D"), (Route{{"first", "viaB"}}));
}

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
  EXPECT_EQ(find_path(db, "r0", "r501"), std::nullopt);
  EXPECT_EQ(find_path(db, "r1", "r501")->size(), 500u);
}

TEST(FindPath, NoExitTableMeansNoRoute) {
  MapFile file("DROP TABLE room_exits;");
  EXPECT_EQ(find_path(file.open(), "A", "B"), std::nullopt);
  EXPECT_EQ(find_path(file.open(), "A", "A"), (Route{std::vector<std::string>{}}));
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
