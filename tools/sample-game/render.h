// Text of the sample game for one client: with markup on, exits, things, people,
// players, shop wares and command links become markup elements; without it, the same
// words in plain colours. Lines come back without line ends. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world.h"

namespace korvath::sample_game {

class Renderer {
 public:
  explicit Renderer(bool markup) : markup_(markup) {}
  bool markup() const { return markup_; }

  // Game text as it must be sent: "<", ">" and "&" escaped when markup is on.
  std::string text(std::string_view plain) const;
  std::string exit(std::string_view direction) const;
  std::string floor_object(std::string_view name) const;
  std::string inventory_object(std::string_view name) const;
  std::string living(std::string_view name) const;
  // Players are not coloured, so "Name says: ..." reads the same in both modes.
  std::string player(std::string_view name) const;
  std::string shop_item(std::string_view name) const;
  std::string shop_category(std::string_view name) const;
  // A command link; href holds "|"-separated commands, hint a tooltip then one label each.
  std::string send(std::string_view text, std::string_view href, std::string_view hint) const;

 private:
  std::string element(std::string_view tag, std::string_view colour, std::string_view name) const;
  bool markup_;
};

// The element definitions that give the popup elements their menus, as one line.
std::string element_definitions();

// The room as the look command shows it; others are the names of other players here.
std::vector<std::string> room_lines(const World& world, const Room& room,
                                    const Renderer& renderer,
                                    const std::vector<std::string>& others);

// Appends line index (from 1) of a flood of total lines, with its line end; the kind of
// line (plain, 16, 256 or 24-bit colours, attributes, markup) varies with the index.
void append_flood_line(std::string& out, std::uint64_t index, std::uint64_t total,
                       const Renderer& renderer);

// "a brass lamp" to "A brass lamp".
std::string capitalised(std::string_view text);

}  // namespace korvath::sample_game
