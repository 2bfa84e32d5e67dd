// Strict JSON text reader producing a Node tree. Rejects comments, trailing
// commas, a byte-order mark, non-JSON escapes, lone surrogates, invalid UTF-8
// and anything but white space after the value. Errors end with
// " at line L column C". Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "base/result.h"
#include "json/node.h"

namespace korvath::json {

inline constexpr int kMaxDepth = 127;

// The top value must be an object or an array. Containers nested deeper than
// max_depth (the top container counting as 1) are rejected with
// "recursion limit exceeded". Callers that want a record's own "invalid type"
// text for a scalar top value use parse_any and read_record.
Result<Node> parse(std::string_view text, int max_depth = kMaxDepth);

// What a number beyond the range of a double does: fail the whole text, or stay
// as its literal (Node::exceeds_double) for the value's reader to refuse, so that
// a record skips an unknown key whatever its value.
enum class Overflow { Reject, Keep };

// Same rules, but any value may be at the top (GMCP data, free-form values).
Result<Node> parse_any(std::string_view text, int max_depth = kMaxDepth, Overflow overflow = Overflow::Reject);

}  // namespace korvath::json
