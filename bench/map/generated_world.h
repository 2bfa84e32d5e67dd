// The map benchmark's world: a map database of 20,000 rooms on 20 area maps
// (grids of 40 by 25 rooms) with 48,757 exits, from fixed seeds. Each area is one
// random spanning tree of its grid (two-way exits) plus extra grid links, some of
// them one-way; a two-way gate joins each area to the next. Room ids are 40
// hexadecimal digits; the exits are stored in a shuffled order, as in real data.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvath::bench {

inline constexpr int kWorldRooms = 20'000;
inline constexpr int kWorldExits = 48'757;

struct GeneratedWorld {
  std::vector<std::string> room_ids;  // in the order they were stored
};

// Writes the world to `path`; throws std::runtime_error when the file cannot be written.
GeneratedWorld write_generated_world(const std::filesystem::path& path);

// `count` pairs of room ids drawn from the world with a fixed seed.
std::vector<std::pair<std::string, std::string>> route_pairs(const GeneratedWorld& world,
                                                             int count);

}  // namespace korvath::bench
