#include "shell/session_replay.h"

#include "shell/bridge_message.h"

namespace korvath::shell {
namespace {

constexpr std::string_view kStatusEvent = "mud-status";
constexpr std::string_view kEchoEvent = "echo-mode";
constexpr std::string_view kMxpStatus = "\"mxp-enabled\"";

}  // namespace

SessionReplay::SessionReplay(ReplayLimits limits) : limits_(limits) {}

void SessionReplay::State::apply(Kind kind, std::string_view payload) {
  if (kind == Kind::Echo) {
    echo = payload == "true";
  } else if (kind == Kind::Status && payload == kMxpStatus) {
    mxp = true;
  } else if (kind == Kind::Status) {
    // "connected", "disconnected" or "connection-lost": a new connection starts plain.
    status = payload;
    mxp = false;
    echo = false;
  }
}

void SessionReplay::record(std::string_view name, std::string_view payload_json,
                           const std::string& message) {
  Kind kind;
  if (name == "mud-output") {
    kind = payload_json.starts_with(R"({"type":"line")") ? Kind::Line : Kind::Other;
  } else if (name == "local-echo" || name == "local-message") {
    kind = Kind::Line;
  } else if (name == kStatusEvent) {
    kind = Kind::Status;
  } else if (name == kEchoEvent) {
    kind = Kind::Echo;
  } else if (name == "trigger-matches") {
    kind = Kind::Other;
  } else {
    return;
  }
  const bool state = kind == Kind::Status || kind == Kind::Echo;
  kept_.push_back({kind, state ? std::string(payload_json) : std::string(), message});
  bytes_ += message.size();
  if (kind == Kind::Line) ++lines_;
  while (!kept_.empty() && (lines_ > limits_.lines || bytes_ > limits_.bytes)) drop_oldest();
}

void SessionReplay::drop_oldest() {
  Kept& oldest = kept_.front();
  base_.apply(oldest.kind, oldest.payload);
  bytes_ -= oldest.message.size();
  if (oldest.kind == Kind::Line) --lines_;
  kept_.pop_front();
}

std::vector<std::string> SessionReplay::snapshot() const {
  std::vector<std::string> messages;
  messages.reserve(kept_.size() + 3);
  if (!base_.status.empty()) messages.push_back(event_message(kStatusEvent, base_.status));
  if (base_.mxp) messages.push_back(event_message(kStatusEvent, kMxpStatus));
  if (base_.echo) messages.push_back(event_message(kEchoEvent, "true"));
  for (const Kept& kept : kept_) messages.push_back(kept.message);
  return messages;
}

}  // namespace korvath::shell
