#include "shell/session_replay.h"

#include "shell/bridge_message.h"

namespace korvath::shell {
namespace {

constexpr std::string_view kStatusEvent = "mud-status";
constexpr std::string_view kEchoEvent = "echo-mode";
constexpr std::string_view kConnected = "\"connected\"";
constexpr std::string_view kMxpEnabled = "\"mxp-enabled\"";

}  // namespace

SessionReplay::SessionReplay(ReplayLimits limits) : limits_(limits) {}

void SessionReplay::record(std::string_view name, std::string_view payload_json,
                           const std::string& message) {
  if (name == kStatusEvent) {
    if (payload_json == kMxpEnabled) {
      mxp_ = true;
    } else {
      // "connected", "disconnected" or "connection-lost": each starts plain.
      connected_ = payload_json == kConnected;
      mxp_ = false;
      echo_off_ = false;
    }
    return;
  }
  if (name == kEchoEvent) {
    echo_off_ = payload_json == "true";
    return;
  }
  bool line;
  if (name == "mud-output") {
    line = payload_json.starts_with(R"({"type":"line")");
  } else if (name == "local-echo" || name == "local-message") {
    line = true;
  } else if (name == "trigger-matches") {
    line = false;
  } else {
    return;
  }
  kept_.push_back({line, message});
  bytes_ += message.size();
  if (line) ++lines_;
  while (!kept_.empty() && (lines_ > limits_.lines || bytes_ > limits_.bytes)) {
    bytes_ -= kept_.front().message.size();
    if (kept_.front().line) --lines_;
    kept_.pop_front();
  }
}

std::vector<std::string> SessionReplay::snapshot() const {
  std::vector<std::string> messages;
  messages.reserve(kept_.size() + 3);
  for (const Kept& kept : kept_) messages.push_back(kept.message);
  if (connected_) {
    messages.push_back(event_message(kStatusEvent, kConnected));
    if (mxp_) messages.push_back(event_message(kStatusEvent, kMxpEnabled));
    if (echo_off_) messages.push_back(event_message(kEchoEvent, "true"));
  }
  return messages;
}

}  // namespace korvath::shell
