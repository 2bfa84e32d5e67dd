// The exits of a map database as a graph for route finding: rooms numbered by
// their ids, each room's exits kept in the order the rows were read, so a search
// breaks ties exactly as a search over the rows would. Built from a reading of a
// map file's exits; immutable after that, so any number of threads may search it
// at once without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvath::vorl {

inline constexpr int kMaxRouteExits = 500;

// Numbers of texts, looked up by std::string_view without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextNumbers = std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>;

class RouteGraph {
 public:
  // Collects exits in reading order.
  class Builder {
   public:
    void add_exit(std::string_view room_id, std::string_view connect_id, std::string_view exit);
    RouteGraph build() &&;

   private:
    struct Edge {
      uint32_t from;
      uint32_t to;
      uint32_t exit;
    };
    std::vector<Edge> edges_;
    TextNumbers rooms_;
    TextNumbers exit_numbers_;
    std::vector<std::string> exits_;
  };

  // The exit commands of a shortest route (fewest exits, at most 500), first exit
  // first. Among equally short routes: rooms are expanded in the order they were
  // reached and each room's exits in reading order; the first room to reach
  // another is its way in. Empty when the ids are equal (known or not); nullopt
  // when there is no such route. Ids are compared byte for byte.
  std::optional<std::vector<std::string>> find_path(std::string_view from,
                                                    std::string_view to) const;

 private:
  std::optional<uint32_t> room(std::string_view id) const;

  TextNumbers rooms_;
  std::vector<std::string> exits_;    // distinct exit texts
  std::vector<uint32_t> first_edge_;  // room r's edges are [first_edge_[r], first_edge_[r + 1])
  std::vector<uint32_t> edge_from_;
  std::vector<uint32_t> edge_to_;
  std::vector<uint32_t> edge_exit_;   // index into exits_
};

}  // namespace korvath::vorl
