#include "shell/session_replay.h"

#include <algorithm>
#include <utility>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/bridge_message.h"

namespace korvath::shell {
namespace {

constexpr std::string_view kStatusEvent = "mud-status";
constexpr std::string_view kEchoEvent = "echo-mode";
constexpr std::string_view kConnected = "\"connected\"";
constexpr std::string_view kMxpEnabled = "\"mxp-enabled\"";

// A state event of the replay: the page takes it as the state it attaches to, not as news.
std::string replayed_state(std::string_view name, std::string_view payload_json) {
  std::string message = event_message(name, payload_json);
  message.insert(message.size() - 1, ",\"replayed\":true");
  return message;
}

}  // namespace

std::optional<std::string> remembered_line(const json::Node& args) {
  const json::Node* line = args.find("line");
  if (line == nullptr || !line->is_string()) return std::nullopt;
  return line->text;
}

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
      if (!connected_) {
        packages_.clear();
        package_bytes_ = 0;
      }
    }
    return;
  }
  if (name == kEchoEvent) {
    echo_off_ = payload_json == "true";
    return;
  }
  bool line;
  if (name == "mud-output") {
    if (payload_json.starts_with(R"({"type":"gmcp")")) {
      keep_gmcp(payload_json, message);
      return;
    }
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

// The newest message of a package replaces its older one and moves to the end.
void SessionReplay::keep_gmcp(std::string_view payload_json, const std::string& message) {
  auto payload = json::parse(payload_json, 1);
  if (!payload.ok()) return;
  const json::Node* module = payload->find("module");
  if (module == nullptr || !module->is_string()) return;
  auto same = std::ranges::find(packages_, module->text, &Package::module);
  if (same != packages_.end()) {
    package_bytes_ -= same->message.size();
    packages_.erase(same);
  }
  packages_.push_back({module->text, message});
  package_bytes_ += message.size();
  while (!packages_.empty() &&
         (packages_.size() > limits_.gmcp_packages || package_bytes_ > limits_.gmcp_bytes)) {
    package_bytes_ -= packages_.front().message.size();
    packages_.pop_front();
  }
}

void SessionReplay::remember_command(std::string line) {
  if (line.empty() || (!history_.empty() && history_.front() == line)) return;
  history_bytes_ += line.size();
  history_.push_front(std::move(line));
  while (!history_.empty() &&
         (history_.size() > limits_.history_lines || history_bytes_ > limits_.history_bytes)) {
    history_bytes_ -= history_.back().size();
    history_.pop_back();
  }
}

std::vector<std::string> SessionReplay::snapshot() const {
  std::vector<std::string> messages;
  messages.reserve(1 + kept_.size() + packages_.size() + 3);
  if (!history_.empty()) {
    json::Writer lines(false);
    lines.begin_array();
    for (const std::string& line : history_) lines.string(line);
    lines.end_array();
    messages.push_back(event_message(kCommandHistoryEvent, lines.text()));
  }
  for (const Kept& kept : kept_) messages.push_back(kept.message);
  for (const Package& package : packages_) messages.push_back(package.message);
  if (connected_) {
    messages.push_back(replayed_state(kStatusEvent, kConnected));
    if (mxp_) messages.push_back(replayed_state(kStatusEvent, kMxpEnabled));
    if (echo_off_) messages.push_back(replayed_state(kEchoEvent, "true"));
  }
  return messages;
}

}  // namespace korvath::shell
