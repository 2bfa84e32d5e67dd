// The Alias record: one alias rule of a profile, with its JSON reader and its
// writer (pretty in profile files, compact in replies; the Writer's mode decides).
// Plain value type; the functions are pure and safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"
#include "json/writer.h"

namespace korvath {

struct Alias {
  Uuid id;
  std::string name;
  std::string pattern;  // plain alias: the keyword; regex alias: the expression
  bool is_regex = false;
  std::string expansion;
  std::string group;
  bool enabled = true;
  int32_t sort_order = 0;

  friend bool operator==(const Alias&, const Alias&) = default;
};

// All eight keys required, in field order; also accepted as an array of the
// eight values in that order.
Result<Alias> read_alias(const json::Node& node);

void write_alias(json::Writer& w, const Alias& alias);

}  // namespace korvath
