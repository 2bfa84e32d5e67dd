/*
 * Keeps a bounded record of the session from which a newly attached page can be brought up to
 * date. Shown lines, packages and command history sit in separate queues that drop their oldest
 * entries when over a count or byte limit, while connection state is held as flags. The snapshot
 * turns all of it into messages without changing the record. No lock is taken here, so the owner
 * has to keep calls from overlapping.
 */
#include "shell/session_replay.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "host/page_events.h"
#include "json/writer.h"

namespace korvath::shell {
namespace {

// A state event of the replay: the page takes it as the state it attaches to, not as news.
PageMessage replayed_state(std::string_view name, std::string_view payload_json) {
  std::string message = event_message(name, payload_json);
  // Goes in just before the closing brace: {"a":1} becomes {"a":1,"replayed":true}.
  message.insert(message.size() - 1, ",\"replayed\":true");
  return PageMessage::whole(std::move(message));
}

// The id of a received line in its short form, [N,...]; 0 when it holds none.
uint64_t line_id(const PageMessage& line) {
  const std::string& text = line.json;
  uint64_t id = 0;
  // Starts after the bracket, so "[42,..." gives 42. A failed parse leaves 0.
  if (text.size() > 1) std::from_chars(text.data() + 1, text.data() + text.size(), id);
  return id;
}

}  // namespace

std::optional<std::string> remembered_line(const json::Node& args) {
  const json::Node* line = args.find("line");
  if (line == nullptr || !line->is_string()) return std::nullopt;
  return line->text;
}

SessionReplay::SessionReplay(ReplayLimits limits) : limits_(limits) {}

void SessionReplay::record(std::string_view name, std::string_view payload_json) {
  if (name == kMudStatusEvent) {
    if (payload_json == kStatusMxpEnabled) {
      mxp_ = true;
    } else {
      // "connected", "disconnected" or "connection-lost": each starts plain.
      connected_ = payload_json == kStatusConnected;
      // Marks the index where this connection's entries begin; place_after_line does not search
      // before it.
      if (connected_) connection_start_ = kept_.size();
      mxp_ = false;
      echo_off_ = false;
      if (!connected_) {
        // Packages describe the connection that ended and must not be replayed into the next one.
        packages_.clear();
        package_bytes_ = 0;
      }
    }
    return;
  }
  if (name == kEchoModeEvent) {
    echo_off_ = payload_json == "true";
    return;
  }
  if (name == kLocalEchoEvent || name == kLocalMessageEvent) {
    keep(true, {std::string(name), std::string(payload_json)});
  } else if (name == kTriggerMatchesEvent) {
    // Trigger matches count towards the byte limit but not the line limit.
    keep(false, {std::string(name), std::string(payload_json)});
  }
}

void SessionReplay::record_line(const PageMessage& line) { keep(true, line); }

bool SessionReplay::record_shown(const json::Node& args) {
  const json::Node* kind = args.find("kind");
  const json::Node* text = args.find("text");
  if (kind == nullptr || !kind->is_string() || (kind->text != "echo" && kind->text != "system") ||
      text == nullptr || !text->is_string()) {
    return false;
  }
  const bool echo = kind->text == "echo";
  // What is typed while the game hides it is never kept.
  if (echo && echo_off_) return true;
  json::Writer w(false);
  w.begin_object();
  w.key("kind");
  w.string(kind->text);
  w.key("text");
  w.string(text->text);
  if (const json::Node* color = args.find("color"); echo && color != nullptr && color->is_string()) {
    w.key("color");
    w.string(color->text);
  }
  w.end_object();
  const json::Node* after = args.find("after");
  const std::optional<uint64_t> after_line = after == nullptr ? std::nullopt : after->as_u64();
  // Without a usable "after" number the entry goes to the end.
  keep(true, {std::string(kShownLineEvent), w.take()}, after_line ? place_after_line(*after_line) : kept_.size());
  return true;
}

std::size_t SessionReplay::place_after_line(uint64_t after) const {
  std::size_t next_line = kept_.size();
  for (std::size_t i = kept_.size(); i-- > connection_start_;) {
    if (!kept_[i].message.line) continue;
    if (line_id(kept_[i].message) == after) return next_line;
    next_line = i;
  }
  return after == 0 ? next_line : kept_.size();
}

void SessionReplay::keep(bool line, PageMessage message, std::size_t at) {
  bytes_ += message.size();
  kept_.insert(kept_.begin() + static_cast<std::ptrdiff_t>(at), {line, std::move(message)});
  if (line) ++lines_;
  // A message bigger than the byte limit pushes out everything, itself included.
  while (!kept_.empty() && (lines_ > limits_.lines || bytes_ > limits_.bytes)) {
    bytes_ -= kept_.front().message.size();
    if (kept_.front().line) --lines_;
    kept_.pop_front();
    // Removing the front shifts each index down by one, so the mark moves too. At 0 it stays,
    // since the current connection is then losing its own oldest entries.
    if (connection_start_ > 0) --connection_start_;
  }
}

// The newest message of a package replaces its older one and moves to the end.
void SessionReplay::record_gmcp(std::string_view module, const PageMessage& message) {
  auto same = std::ranges::find(packages_, module, &Package::module);
  if (same != packages_.end()) {
    // Subtracted before the erase, which invalidates the iterator.
    package_bytes_ -= same->message.size();
    packages_.erase(same);
  }
  packages_.push_back({std::string(module), message});
  package_bytes_ += message.size();
  while (!packages_.empty() &&
         (packages_.size() > limits_.gmcp_packages || package_bytes_ > limits_.gmcp_bytes)) {
    package_bytes_ -= packages_.front().message.size();
    packages_.pop_front();
  }
}

void SessionReplay::remember_command(std::string line) {
  // Only a repeat of the newest line is skipped: a, a keeps one entry, but a, b, a keeps three.
  // The newest is at the front, so trimming works from the back.
  if (line.empty() || (!history_.empty() && history_.front() == line)) return;
  history_bytes_ += line.size();
  history_.push_front(std::move(line));
  while (!history_.empty() &&
         (history_.size() > limits_.history_lines || history_bytes_ > limits_.history_bytes)) {
    history_bytes_ -= history_.back().size();
    history_.pop_back();
  }
}

std::vector<PageMessage> SessionReplay::snapshot() const {
  std::vector<PageMessage> messages;
  // Room for one history message and up to three state messages besides the queues.
  messages.reserve(1 + kept_.size() + packages_.size() + 3);
  if (!history_.empty()) {
    json::Writer lines(false);
    lines.begin_array();
    for (const std::string& line : history_) lines.string(line);
    lines.end_array();
    messages.push_back(PageMessage::whole(event_message(kCommandHistoryEvent, lines.text())));
  }
  for (const Kept& kept : kept_) messages.push_back(kept.message);
  for (const Package& package : packages_) messages.push_back(package.message);
  // State follows the lines and packages, and is left out when there is no connection.
  if (connected_) {
    messages.push_back(replayed_state(kMudStatusEvent, kStatusConnected));
    if (mxp_) messages.push_back(replayed_state(kMudStatusEvent, kStatusMxpEnabled));
    if (echo_off_) messages.push_back(replayed_state(kEchoModeEvent, "true"));
  }
  return messages;
}

}  // namespace korvath::shell
