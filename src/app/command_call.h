// One command call from the page, as the shell hands it to the dispatcher.
// The responder settles the page's promise exactly once, from any thread; the
// shell delivers replies and events to the page in the order they are produced.
#pragma once

#include <functional>
#include <string>

#include "json/node.h"

namespace korvath {

struct CommandCall {
  std::string name;
  json::Node args;             // the argument object; Kind::Null when the page sent none
  bool bytes_payload = false;  // the page sent raw bytes instead of JSON arguments
  // ok: resolve with `json` (compact JSON text); !ok: reject with `json`.
  using Responder = std::function<void(bool ok, std::string json)>;
  Responder respond;
};

// The text of the rejection for a name that is no command.
std::string command_not_found_text(std::string_view name);

}  // namespace korvath
