// The trigger benchmark's workload: a profile's worth of triggers (half plain,
// half regular expressions with captures, as players write them) and a stream
// of game lines mixing chat, combat, room text and prompts, with the colours a
// game sends. Generated from a fixed seed, so every run sees the same data.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "telnet/styled_segment.h"
#include "trigger/trigger.h"

namespace korvath::bench {

// One received line: its segments and their joined text.
struct GameLine {
  std::string text;
  std::vector<telnet::StyledSegment> segments;
};

// `count` triggers, plain and regular-expression triggers alternating, so any
// prefix is half of each. A longer list starts with the shorter one.
std::vector<Trigger> make_triggers(size_t count);

std::vector<GameLine> make_lines(size_t count);

}  // namespace korvath::bench
