/*
 * Finds routes and nearest rooms directly from the database, with no state kept between calls.
 * find_path loads the exits into an adjacency map, runs a breadth-first search that records how
 * each room was first reached, and rebuilds the route from those records. find_nearest_room lets
 * SQL narrow the rooms to a square and picks the closest in memory.
 */
#include "vorl/route_queries.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <utility>

#include "vorl/room_queries.h"

namespace korvath::vorl {

namespace {

constexpr std::string_view kAllExits = "SELECT room_id, connect_id, exit FROM room_exits";
constexpr std::string_view kRoomsInSquare =
    "SELECT room_id, map_id, xpos, ypos, room_short, room_type FROM rooms WHERE map_id = ?1 AND "
    "xpos >= ?2 AND xpos <= ?3 AND ypos >= ?4 AND ypos <= ?5";

struct Step {
  std::string to;
  std::string exit;
};
using Adjacency = std::unordered_map<std::string, std::vector<Step>>;
struct Predecessor {
  std::string room;
  std::string exit;
};

// An error on the first step gives nullopt, while a later one ends the reading with the rows so
// far. Rows with an unreadable column are skipped.
std::optional<Adjacency> read_adjacency(const MapDb& db) {
  std::optional<Statement> stmt = Statement::prepare(db, kAllExits);
  if (!stmt) return std::nullopt;
  Adjacency adjacency;
  Statement::Step step = stmt->step();
  if (step == Statement::Step::Error) return std::nullopt;
  for (; step == Statement::Step::Row; step = stmt->step()) {
    auto room_id = stmt->text(0);
    auto connect_id = stmt->text(1);
    auto exit = stmt->text(2);
    if (!room_id || !connect_id || !exit) continue;
    adjacency[std::move(*room_id)].push_back({std::move(*connect_id), std::move(*exit)});
  }
  return adjacency;
}

// to must have an entry in pred, or at() throws. The start's own entry is empty and is not read,
// because the loop stops on reaching from.
std::vector<std::string> rebuild_route(const std::unordered_map<std::string, Predecessor>& pred,
                                       const std::string& from, const std::string& to) {
  std::vector<std::string> route;
  for (std::string room = to; room != from;) {
    const Predecessor& p = pred.at(room);
    route.push_back(p.exit);
    room = p.room;
  }
  std::reverse(route.begin(), route.end());
  return route;
}

// Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic, which wraps.
int64_t wrapping_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t wrapping_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Squaring modulo 2^64 gives the right result for negative differences too: offsets 3 and -4 give
// 9 + 16 = 25.
int64_t squared_distance(const MapRoom& room, int64_t x, int64_t y) {
  const auto dx = static_cast<uint64_t>(wrapping_sub(room.xpos, x));
  const auto dy = static_cast<uint64_t>(wrapping_sub(room.ypos, y));
  return static_cast<int64_t>(dx * dx + dy * dy);
}

}  // namespace

std::optional<std::vector<std::string>> find_path(const MapDb& db, std::string_view from_view,
                                                  std::string_view to_view) {
  if (from_view == to_view) return std::vector<std::string>{};
  const std::string from(from_view);
  const std::string to(to_view);
  std::optional<Adjacency> adjacency = read_adjacency(db);
  if (!adjacency) return std::nullopt;

  std::unordered_map<std::string, Predecessor> pred;
  pred.emplace(from, Predecessor{});
  std::deque<std::string> queue{from};
  for (int level = 0; !queue.empty() && level < kMaxRouteExits; ++level) {
    for (size_t n = queue.size(); n > 0; --n) {
      const std::string room = std::move(queue.front());
      queue.pop_front();
      if (room == to) return rebuild_route(pred, from, to);
      const auto exits = adjacency->find(room);
      if (exits == adjacency->end()) continue;
      for (const Step& step : exits->second) {
        // try_emplace leaves an existing entry alone, so the first way into a room stays and each
        // room is queued once.
        if (pred.try_emplace(step.to, Predecessor{room, step.exit}).second) {
          queue.push_back(step.to);
        }
      }
    }
  }
  // The target is tested when it leaves the queue, so one first reached on the last allowed level
  // is still waiting there and is found here.
  if (pred.contains(to)) return rebuild_route(pred, from, to);
  return std::nullopt;
}

std::optional<MapRoom> find_nearest_room(const MapDb& db, int64_t map_id, int64_t x, int64_t y,
                                         int64_t snap_radius) {
  std::optional<Statement> stmt = Statement::prepare(db, kRoomsInSquare);
  if (!stmt || !stmt->bind_int(1, map_id) || !stmt->bind_int(2, wrapping_sub(x, snap_radius)) ||
      !stmt->bind_int(3, wrapping_add(x, snap_radius)) ||
      !stmt->bind_int(4, wrapping_sub(y, snap_radius)) ||
      !stmt->bind_int(5, wrapping_add(y, snap_radius))) {
    return std::nullopt;
  }
  std::optional<MapRoom> best;
  int64_t best_distance = 0;
  for (MapRoom& room : read_rows<MapRoom>(*stmt, read_map_room)) {
    const int64_t distance = squared_distance(room, x, y);
    // The strict comparison keeps the earlier room on a tie. Corners of the square count: with
    // radius 5, a room offset by (5, 5) qualifies at distance 50.
    if (!best || distance < best_distance) {
      best_distance = distance;
      best = std::move(room);
    }
  }
  return best;
}

}  // namespace korvath::vorl
