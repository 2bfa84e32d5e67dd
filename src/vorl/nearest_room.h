// The nearest room of a map to a point. Each call reads what it needs afresh
// and keeps nothing. Callers have the connection to themselves.
#pragma once

#include <cstdint>
#include <optional>

#include "vorl/map_db.h"
#include "vorl/map_records.h"

namespace korvath::vorl {

// The room of the map nearest to (x, y) inside the square of half-side
// snap_radius; the first returned wins a tie.
std::optional<MapRoom> find_nearest_room(const MapDb& db, int64_t map_id, int64_t x, int64_t y,
                                         int64_t snap_radius);

}  // namespace korvath::vorl
