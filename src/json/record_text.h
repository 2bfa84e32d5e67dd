// Reading a stored record from JSON text: the strict reader, then the record's
// own reader, every error ending with the line and column where reading
// stopped. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "json/node.h"
#include "json/reader.h"

namespace korvath {

// " at line L column C" of the last character of the text's value, where a
// reader of the record stops when it finds the record incomplete or wrong.
std::string value_end_position(std::string_view text);

// from_value: Result<T>(const json::Node&). A scalar at the top reaches
// from_value, so its error names the record ("expected struct AppSettings"). A
// number too large for a double fails only where a known key holds it: unknown
// keys are skipped whatever their value.
template <class T, class FromValue>
Result<T> read_record_text(std::string_view text, FromValue from_value) {
  KORVATH_TRY(json::Node node, json::parse_any(text, json::kMaxDepth, json::Overflow::Keep));
  Result<T> record = from_value(node);
  if (!record.ok()) return make_error(record.error() + value_end_position(text));
  return record;
}

}  // namespace korvath
