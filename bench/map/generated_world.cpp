/*
 * Builds the whole exit list in memory before writing it, while rooms go to the file as they are
 * made. A room's position in room_ids is area * kAreaRooms + cell, and the links, gates and exits
 * all refer to rooms by that index. Each area's shuffled links pass through a union-find: those
 * that connect two separate parts become the spanning tree, and the rest wait in a common list
 * that fills up the exit count. One generator serves every step, so adding, removing or moving a
 * draw changes everything after it.
 */
#include "generated_world.h"

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "vorl/map_file_writer.h"

namespace korvath::bench {

namespace {

// kAreas * kColumns * kRows must equal kWorldRooms in the header: 20 * 40 * 25 = 20,000.
constexpr int kAreas = 20;
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kAreaRooms = kColumns * kRows;
constexpr int kCellSize = 12;  // map units between neighbouring rooms

// splitmix64: the same numbers on every platform and library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // `n` must be positive; the result lies in 0 to n - 1.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  template <class T>
  void shuffle(std::vector<T>& items) {
    // Fisher-Yates from the back: each place swaps with itself or an earlier one. Lists of zero or
    // one item use no random number.
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(static_cast<int>(i))]);
  }

 private:
  uint64_t state_;
};

std::string hex_id(Random& random) {
  // 16 + 16 + 8 digits and the terminating zero. The width in %08llx is only a minimum, so the
  // last number is masked to 32 bits to keep it at eight digits.
  char text[41];
  std::snprintf(text, sizeof text, "%016llx%016llx%08llx",
                static_cast<unsigned long long>(random.next()),
                static_cast<unsigned long long>(random.next()),
                static_cast<unsigned long long>(random.next() & 0xffffffffULL));
  return text;
}

// A link between two rooms of one area grid, east or south of `from`.
struct GridLink {
  int from;
  int to;
  bool east;
};

struct UnionFind {
  std::vector<int> parent;
  explicit UnionFind(int n) : parent(static_cast<size_t>(n)) {
    std::iota(parent.begin(), parent.end(), 0);
  }
  // Path halving: each step points a node at its grandparent, which keeps later searches short.
  int find(int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  // False means that both were already connected, so the link would close a cycle.
  bool join(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    parent[a] = b;
    return true;
  }
};

}  // namespace

GeneratedWorld write_generated_world(const std::filesystem::path& path) {
  Random random(20'000);
  GeneratedWorld world;
  Result<vorl::MapFileWriter> writer = vorl::MapFileWriter::create(path);
  if (!writer) throw std::runtime_error(writer.error());

  for (int area = 0; area < kAreas; ++area) {
    for (int cell = 0; cell < kAreaRooms; ++cell) {
      world.room_ids.push_back(hex_id(random));
      // Cell 57 lies in column 17 of row 1, so its position is x = 204, y = 12.
      writer->add(vorl::MapRoom{world.room_ids.back(), area + 1, (cell % kColumns) * kCellSize,
                                (cell / kColumns) * kCellSize,
                                "Room " + std::to_string(cell) + " of area " + std::to_string(area + 1),
                                "outside"});
    }
  }

  std::vector<vorl::RoomExit> exits;
  const auto two_way = [&](int a, int b, const char* there, const char* back) {
    exits.push_back({world.room_ids[a], world.room_ids[b], there, 0});
    exits.push_back({world.room_ids[b], world.room_ids[a], back, 0});
  };
  std::vector<GridLink> extras;
  for (int area = 0; area < kAreas; ++area) {
    const int base = area * kAreaRooms;
    std::vector<GridLink> links;
    for (int cell = 0; cell < kAreaRooms; ++cell) {
      // The last column has no link east and the last row none south, which leaves 975 + 960 =
      // 1,935 links per area.
      if (cell % kColumns + 1 < kColumns) links.push_back({base + cell, base + cell + 1, true});
      if (cell + kColumns < kAreaRooms) links.push_back({base + cell, base + cell + kColumns, false});
    }
    random.shuffle(links);
    UnionFind tree(kAreaRooms);
    for (const GridLink& link : links) {
      // The union-find knows only this area's cells, 0 to 999, so the base is taken off.
      if (tree.join(link.from - base, link.to - base)) {
        two_way(link.from, link.to, link.east ? "east" : "south", link.east ? "west" : "north");
      } else {
        extras.push_back(link);
      }
    }
    // Joins the last room of the previous area to the first of this one, such as rooms 999 and
    // 1000.
    if (area > 0) two_way(base - 1, base, "enter gate", "leave gate");
  }
  random.shuffle(extras);
  for (const GridLink& link : extras) {
    // Trees and gates give 20 * 999 * 2 + 19 * 2 = 39,998 exits, which leaves 8,759 for the 18,720
    // extra links, so the total is reached.
    const int left = kWorldExits - static_cast<int>(exits.size());
    if (left == 0) break;
    // A single remaining place takes a one-way exit, since a pair would overshoot the total and
    // `left` would never be 0.
    if (left == 1 || random.below(8) == 0) {
      exits.push_back({world.room_ids[link.from], world.room_ids[link.to],
                       link.east ? "slide east" : "climb down", 0});
    } else {
      two_way(link.from, link.to, link.east ? "east" : "south", link.east ? "west" : "north");
    }
  }
  random.shuffle(exits);
  for (const vorl::RoomExit& exit : exits) writer->add(exit);
  if (Status done = writer->finish(); !done) throw std::runtime_error(done.error());
  return world;
}

std::vector<std::pair<std::string, std::string>> route_pairs(const GeneratedWorld& world,
                                                             int count) {
  Random random(48'757);
  std::vector<std::pair<std::string, std::string>> pairs;
  const int rooms = static_cast<int>(world.room_ids.size());
  for (int i = 0; i < count; ++i) {
    // Pairs can repeat, and both ids can be the same room. The world must not be empty, as below
    // divides by the room count.
    pairs.emplace_back(world.room_ids[random.below(rooms)], world.room_ids[random.below(rooms)]);
  }
  return pairs;
}

}  // namespace korvath::bench
