// The bridge protocol shared by every transport between the page and the back end:
// page -> back end {"id":N,"cmd":"name","args":{...}} (or "bytes":true for a raw byte
// payload); back end -> page {"id":N,"ok":VALUE} / {"id":N,"err":VALUE} and
// {"event":"name","payload":VALUE}. Pure functions; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_call.h"
#include "base/result.h"
#include "host/page_events.h"
#include "json/node.h"

namespace korvath::shell {

// The envelope and the argument object sit above a record's own 127 levels.
inline constexpr int kBridgeMaxDepth = 129;
// The largest message either side accepts.
inline constexpr std::size_t kBridgeMaxMessage = 16 * 1024 * 1024;
// Names with this prefix are the shell's own operations, never program commands.
inline constexpr std::string_view kShellPrefix = "shell:";

struct BridgeCall {
  uint64_t id = 0;
  std::string cmd;
  json::Node args;  // the argument object; Null when the page sent none
  bool bytes_payload = false;
};

Result<BridgeCall> parse_bridge_call(std::string_view text);

// The first message of every page, {"attach":SECRET}: the secret (empty in the window),
// or nullopt for any other message.
std::optional<std::string> parse_attach(std::string_view text);

// The id of a message that parse_bridge_call refused, when the text opens the way the
// shell script writes every envelope ({"id":N,...), so the call can still be rejected
// instead of waiting forever.
std::optional<uint64_t> leading_call_id(std::string_view text);
// The rejection text for such a call.
std::string unreadable_call_text(std::string_view reader_error);

std::string reply_message(uint64_t id, bool ok, std::string_view value_json);
std::string event_message(std::string_view name, std::string_view payload_json);

// What the back end produces within this time after a delivery to the page leaves with
// the next delivery: a lone message goes out at once, a burst costs the page one
// delivery per few hundred messages instead of one per line.
inline constexpr std::chrono::milliseconds kBridgeBurstGather{4};

// A message on its way to the page: an event by its name and payload, or, with no name, a
// message given whole (a reply, a state message of the session replay).
struct PageMessage {
  std::string event;  // empty for a message given whole
  std::string json;   // the event's payload, or the whole message
  bool line = false;  // `json` is a received line in its short form (ReceivedLine::short_json)

  static PageMessage whole(std::string text) { return {{}, std::move(text)}; }
  static PageMessage line_of(std::string short_json) {
    return {std::string(kMudOutputEvent), std::move(short_json), true};
  }
  // The bytes of text it adds to a delivery (near enough: without the envelope).
  std::size_t size() const { return event.size() + json.size(); }
  // The memory it holds.
  std::size_t memory() const;
  bool operator==(const PageMessage&) const = default;
};

// Joins messages[next..] into one JSON array, the unit both transports hand to the page:
// one delivery per burst instead of one per line. Events of one name next to each other
// become one message, {"event":NAME,"payloads":[...]}, and lines in their short form
// {"event":NAME,"lines":[...]} (a flood's lines cost the page one message per batch); a
// lone event stays {"event":NAME,"payload":...}. The order is kept. Stops before the array
// would pass `max_bytes` (one message always goes in) and moves `next` past what it took.
std::string message_batch(std::span<const PageMessage> messages, std::size_t& next,
                          std::size_t max_bytes);

// Settles one call: ok resolves with `json`, !ok rejects with it (compact JSON text).
using Responder = std::function<void(bool ok, std::string json)>;
// The dispatcher as the transports see it: true when it took the call.
using CallHandler = std::function<bool(CommandCall)>;

// Hands a program command to `handler`; a name it declines is rejected with the
// "Command {} not found" text.
void route_command(const CallHandler& handler, BridgeCall call, Responder respond);

}  // namespace korvath::shell
