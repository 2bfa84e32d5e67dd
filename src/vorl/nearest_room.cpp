/*
 * Fetches the rooms in a square around a point and scans them for the smallest squared distance. A
 * failed prepare or bind gives nullopt, just as an empty square does.
 */
#include "vorl/nearest_room.h"

#include <utility>

#include "vorl/room_queries.h"

namespace korvath::vorl {

namespace {

constexpr std::string_view kRoomsInSquare =
    "SELECT room_id, map_id, xpos, ypos, room_short, room_type FROM rooms WHERE map_id = ?1 AND "
    "xpos >= ?2 AND xpos <= ?3 AND ypos >= ?4 AND ypos <= ?5";

// Signed overflow is undefined in C++, so the sum is taken unsigned, where it wraps.
int64_t wrapping_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t wrapping_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Squares order like distances without a root: offsets -3 and 4 give 25, since unsigned wrapping
// still squares -3 to 9.
int64_t squared_distance(const MapRoom& room, int64_t x, int64_t y) {
  const auto dx = static_cast<uint64_t>(wrapping_sub(room.xpos, x));
  const auto dy = static_cast<uint64_t>(wrapping_sub(room.ypos, y));
  return static_cast<int64_t>(dx * dx + dy * dy);
}

}  // namespace

std::optional<MapRoom> find_nearest_room(const MapDb& db, int64_t map_id, int64_t x, int64_t y,
                                         int64_t snap_radius) {
  std::optional<Statement> stmt = Statement::prepare(db, kRoomsInSquare);
  // With x 100 and radius 10, xpos 90 to 110 match, ends included. Corner rooms count although
  // they lie farther than the radius.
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
    // The strict comparison keeps the earlier row on a tie.
    if (!best || distance < best_distance) {
      best_distance = distance;
      best = std::move(room);
    }
  }
  return best;
}

}  // namespace korvath::vorl
