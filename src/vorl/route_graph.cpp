/*
 * Turns exits into compact arrays and searches them breadth-first for a route with the fewest
 * exits. The Builder replaces room ids and exit texts by dense numbers; build sorts the edges by
 * starting room and hands the tables to the graph. find_path then works on numbers alone and goes
 * back to texts only when it writes out the route.
 */
#include "vorl/route_graph.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvath::vorl {

namespace {

// Both markers share the value range of edge indexes in reached_by, so the edge count must stay
// below kStart.
constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kStart = kUnreached - 1;

uint32_t number_of(TextNumbers& numbers, std::string_view text) {
  if (auto found = numbers.find(text); found != numbers.end()) return found->second;
  const auto number = static_cast<uint32_t>(numbers.size());
  numbers.emplace(std::string(text), number);
  return number;
}

}  // namespace

void RouteGraph::Builder::add_exit(std::string_view room_id, std::string_view connect_id,
                                   std::string_view exit) {
  const uint32_t from = number_of(rooms_, room_id);
  const uint32_t to = number_of(rooms_, connect_id);
  // A grown map means the text is new; adding it to exits_ only then keeps exits_[n] the text
  // numbered n.
  const size_t known_exits = exit_numbers_.size();
  const uint32_t text = number_of(exit_numbers_, exit);
  if (exit_numbers_.size() > known_exits) exits_.emplace_back(exit);
  edges_.push_back({from, to, text});
}

RouteGraph RouteGraph::Builder::build() && {
  RouteGraph graph;
  const size_t rooms = rooms_.size();
  graph.rooms_ = std::move(rooms_);
  graph.exits_ = std::move(exits_);
  // Edges grouped by room with a stable counting sort: reading order within a room stays.
  graph.first_edge_.assign(rooms + 1, 0);
  // Counts go one place to the right so that the running sum yields start positions: edges from
  // rooms 0, 0 and 2 of three give 0, 2, 0, 1 and then 0, 2, 2, 3, which leaves room 1 an empty
  // range.
  for (const Edge& e : edges_) ++graph.first_edge_[e.from + 1];
  for (size_t r = 0; r < rooms; ++r) graph.first_edge_[r + 1] += graph.first_edge_[r];
  graph.edge_from_.resize(edges_.size());
  graph.edge_to_.resize(edges_.size());
  graph.edge_exit_.resize(edges_.size());
  std::vector<uint32_t> next(graph.first_edge_.begin(), graph.first_edge_.end() - 1);
  for (const Edge& e : edges_) {
    const uint32_t slot = next[e.from]++;
    graph.edge_from_[slot] = e.from;
    graph.edge_to_[slot] = e.to;
    graph.edge_exit_[slot] = e.exit;
  }
  edges_.clear();
  return graph;
}

std::optional<uint32_t> RouteGraph::room(std::string_view id) const {
  const auto found = rooms_.find(id);
  if (found == rooms_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::vector<std::string>> RouteGraph::find_path(std::string_view from_id,
                                                              std::string_view to_id) const {
  if (from_id == to_id) return std::vector<std::string>{};
  const std::optional<uint32_t> from = room(from_id);
  const std::optional<uint32_t> to = room(to_id);
  if (!from || !to) return std::nullopt;

  // reached_by[r]: the edge by which r was first reached; never replaced.
  std::vector<uint32_t> reached_by(rooms_.size(), kUnreached);
  // Marks the start as reached, so no edge leads back into it and the walk back can end there.
  reached_by[*from] = kStart;
  std::vector<uint32_t> queue{*from};
  size_t head = 0;
  for (int level = 0; level < kMaxRouteExits && head < queue.size(); ++level) {
    for (const size_t level_end = queue.size(); head < level_end; ++head) {
      const uint32_t room = queue[head];
      for (uint32_t e = first_edge_[room]; e < first_edge_[room + 1]; ++e) {
        const uint32_t next = edge_to_[e];
        if (reached_by[next] != kUnreached) continue;
        reached_by[next] = e;
        // Stopping at discovery is enough, since rooms are discovered in order of distance. The
        // route is collected from the target back to the start, then reversed.
        if (next == *to) {
          std::vector<std::string> route;
          for (uint32_t r = next; r != *from; r = edge_from_[reached_by[r]]) {
            route.push_back(exits_[edge_exit_[reached_by[r]]]);
          }
          std::reverse(route.begin(), route.end());
          return route;
        }
        queue.push_back(next);
      }
    }
  }
  return std::nullopt;
}

}  // namespace korvath::vorl
