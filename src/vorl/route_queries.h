// Path finding over the stored exits (breadth-first, at most 500 exits) and the
// nearest room of a map to a point. Each call reads what it needs afresh and
// keeps nothing. Callers hold the AppState lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorl/map_db.h"
#include "vorl/map_records.h"

namespace korvath::vorl {

inline constexpr int kMaxRouteExits = 500;

// The exit commands of a shortest route, first exit first; empty when the ids
// are equal; nullopt when no route of at most 500 exits exists or the exits
// cannot be read.
std::optional<std::vector<std::string>> find_path(const MapDb& db, std::string_view from,
                                                  std::string_view to);

// The room of the map nearest to (x, y) inside the square of half-side
// snap_radius; the first returned wins a tie.
std::optional<MapRoom> find_nearest_room(const MapDb& db, int64_t map_id, int64_t x, int64_t y,
                                         int64_t snap_radius);

}  // namespace korvath::vorl
