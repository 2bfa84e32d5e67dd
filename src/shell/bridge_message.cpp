/*
 * Translates between the JSON text exchanged with the page and the program's own types. Incoming
 * text becomes a BridgeCall, which route_command hands to a handler together with a responder;
 * replies and events are put together as text, and message_batch packs several into one array.
 * Values passed in as JSON are inserted unchanged, so they must already be valid JSON.
 */
#include "shell/bridge_message.h"

#include <charconv>
#include <utility>

#include "base/held_memory.h"
#include "json/reader.h"
#include "json/writer.h"

namespace korvath::shell {

Result<BridgeCall> parse_bridge_call(std::string_view text) {
  KORVATH_TRY(json::Node root, json::parse(text, kBridgeMaxDepth));
  if (!root.is_object()) return make_error("the message is not an object");
  BridgeCall call;
  const json::Node* id = root.find("id");
  if (id == nullptr || !id->as_u64()) return make_error("the message has no numeric id");
  call.id = *id->as_u64();
  const json::Node* cmd = root.find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return make_error("the message has no command name");
  call.cmd = cmd->text;
  // Read before args, because a bytes payload makes args ignored. A value that is not a boolean
  // leaves the default.
  if (const json::Node* bytes = root.find("bytes"); bytes != nullptr && bytes->is_bool()) {
    call.bytes_payload = bytes->boolean;
  }
  if (const json::Node* args = root.find("args"); args != nullptr && !call.bytes_payload) {
    if (!args->is_object() && !args->is_null()) return make_error("the arguments are not an object");
    call.args = *args;
  }
  return call;
}

std::optional<std::string> parse_attach(std::string_view text) {
  auto root = json::parse(text, 2);
  if (!root.ok() || !root->is_object()) return std::nullopt;
  const json::Node* secret = root->find("attach");
  if (secret == nullptr || !secret->is_string()) return std::nullopt;
  return secret->text;
}

// Finds the id without parsing the whole message, so text that parse_bridge_call rejects can still
// yield one. The opening must match byte for byte.
std::optional<uint64_t> leading_call_id(std::string_view text) {
  constexpr std::string_view kOpening = "{\"id\":";
  if (!text.starts_with(kOpening)) return std::nullopt;
  text.remove_prefix(kOpening.size());
  uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The comma proves the number is complete: 12 followed by a comma gives 12, while 12.5, a number
  // cut off at the end and one too large for 64 bits give nothing.
  if (ec != std::errc() || end == text.data() || end == text.data() + text.size() || *end != ',') {
    return std::nullopt;
  }
  return id;
}

std::string unreadable_call_text(std::string_view reader_error) {
  return "the call could not be read: " + std::string(reader_error);
}

std::string reply_message(uint64_t id, bool ok, std::string_view value_json) {
  std::string out = "{\"id\":" + std::to_string(id) + (ok ? ",\"ok\":" : ",\"err\":");
  out += value_json;
  out += '}';
  return out;
}

std::string event_message(std::string_view name, std::string_view payload_json) {
  std::string out = "{\"event\":";
  json::append_escaped(out, name);
  out += ",\"payload\":";
  out += payload_json;
  out += '}';
  return out;
}

namespace {

bool same_run(const PageMessage& a, const PageMessage& b) {
  return !a.event.empty() && a.event == b.event && a.line == b.line;
}

}  // namespace

std::size_t PageMessage::memory() const { return sizeof(PageMessage) + heap_bytes(event) + heap_bytes(json); }

// Moves next past the messages written, so a further call continues where this one stopped.
// Neighbours of one event share a group: two line messages of event "a" holding 1 and 2 become
// [{"event":"a","lines":[1,2]}].
std::string message_batch(std::span<const PageMessage> messages, std::size_t& next,
                          std::size_t max_bytes) {
  constexpr std::string_view kGroupEnd = "]}";
  std::string out = "[";
  // The run of events open at the end of `out`, if any.
  const PageMessage* run = nullptr;
  for (; next < messages.size(); ++next) {
    const PageMessage& message = messages[next];
    const bool joins = run != nullptr && same_run(*run, message);
    // A line message opens a group even when alone; another event does so only if its successor
    // could join.
    const bool opens = !joins && !message.event.empty() &&
                       (message.line || (next + 1 < messages.size() && same_run(message, messages[next + 1])));
    std::string piece;
    if (joins) {
      piece = ",";
    } else {
      if (run != nullptr) piece = kGroupEnd;
      if (out.size() > 1) piece += ',';
      if (!message.event.empty()) {
        piece += "{\"event\":";
        json::append_escaped(piece, message.event);
        piece += message.line ? ",\"lines\":[" : opens ? ",\"payloads\":[" : ",\"payload\":";
      }
    }
    const bool open_after = joins || opens;
    // Bytes still needed after this message: 3 for "]}]" with a group open, 2 for "}]" after a
    // single event, 1 for "]" after a message without an event.
    const std::size_t closing = (open_after ? kGroupEnd.size() : (message.event.empty() ? 0 : 1)) + 1;
    // The first message is written whatever its size, so a call with messages left makes progress.
    if (out.size() > 1 && out.size() + piece.size() + message.json.size() + closing > max_bytes) break;
    out += piece;
    out += message.json;
    if (!open_after && !message.event.empty()) out += '}';
    run = open_after ? &message : nullptr;
  }
  if (run != nullptr) out += kGroupEnd;
  out += ']';
  return out;
}

void route_command(const CallHandler& handler, BridgeCall call, Responder respond) {
  CommandCall command{std::move(call.cmd), std::move(call.args), call.bytes_payload, respond};
  // Copied because command is moved into the handler before the name is needed.
  const std::string name = command.name;
  if (!handler(std::move(command))) respond(false, json::quote(command_not_found_text(name)));
}

}  // namespace korvath::shell
