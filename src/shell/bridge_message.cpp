#include "shell/bridge_message.h"

#include <charconv>
#include <utility>

#include "app/connection_events.h"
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

std::optional<uint64_t> leading_call_id(std::string_view text) {
  constexpr std::string_view kOpening = "{\"id\":";
  if (!text.starts_with(kOpening)) return std::nullopt;
  text.remove_prefix(kOpening.size());
  uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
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

// Reads a payload in the stream writer's layout, one expected piece after another.
class LayoutReader {
 public:
  explicit LayoutReader(std::string_view text) : text_(text) {}

  bool done() const { return at_ == text_.size(); }

  // Takes `expected` when the text goes on with it.
  bool take(std::string_view expected) {
    if (!text_.substr(at_).starts_with(expected)) return false;
    at_ += expected.size();
    return true;
  }

  // A JSON string with its quotes and escapes, as written.
  std::optional<std::string_view> string() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    for (std::size_t i = at_ + 1; i < text_.size(); ++i) {
      if (text_[i] == '\\') {
        ++i;
      } else if (text_[i] == '"') {
        return piece(i + 1);
      }
    }
    return std::nullopt;
  }

  std::optional<std::string_view> colour() {
    if (take("null")) return "null";
    return string();
  }

  std::optional<bool> flag() {
    if (take("true")) return true;
    if (take("false")) return false;
    return std::nullopt;
  }

  std::optional<std::string_view> digits() {
    std::size_t end = at_;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    if (end == at_) return std::nullopt;
    return piece(end);
  }

  // A JSON object as written: braces matched outside strings.
  std::optional<std::string_view> object() {
    if (at_ >= text_.size() || text_[at_] != '{') return std::nullopt;
    int depth = 0;
    for (std::size_t i = at_; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '"') {
        for (++i; i < text_.size() && text_[i] != '"'; ++i) {
          if (text_[i] == '\\') ++i;
        }
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return piece(i + 1);
      }
    }
    return std::nullopt;
  }

 private:
  std::string_view piece(std::size_t end) {
    const std::string_view taken = text_.substr(at_, end - at_);
    at_ = end;
    return taken;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// One segment from its "text" on, appended to `out` in its short form.
bool short_segment(LayoutReader& in, std::string& out) {
  const auto text = in.string();
  if (!text || !in.take(",\"fg\":")) return false;
  const auto fg = in.colour();
  if (!fg || !in.take(",\"bg\":")) return false;
  const auto bg = in.colour();
  if (!bg || !in.take(",\"bold\":")) return false;
  const auto bold = in.flag();
  if (!bold || !in.take(",\"italic\":")) return false;
  const auto italic = in.flag();
  if (!italic || !in.take(",\"underline\":")) return false;
  const auto underline = in.flag();
  if (!underline) return false;
  out += '[';
  out += *text;
  out += ',';
  out += *fg;
  out += ',';
  out += *bg;
  out += ',';
  out += static_cast<char>('0' + (*bold ? 1 : 0) + (*italic ? 2 : 0) + (*underline ? 4 : 0));
  if (in.take(",\"interactable\":")) {
    const auto link = in.object();
    if (!link) return false;
    out += ',';
    out += *link;
  }
  out += ']';
  return in.take("}");
}

bool same_run(const PageMessage& a, const PageMessage& b) {
  return !a.event.empty() && a.event == b.event && a.line == b.line;
}

}  // namespace

std::optional<std::string> short_line(std::string_view payload_json) {
  LayoutReader in(payload_json);
  if (!in.take(R"({"type":"line","line_id":)")) return std::nullopt;
  const auto id = in.digits();
  if (!id || !in.take(R"(,"segments":[)")) return std::nullopt;
  std::string out;
  out.reserve(payload_json.size() / 2);
  out += '[';
  out += *id;
  out += ",[";
  if (!in.take("]")) {
    do {
      if (out.back() != '[') out += ',';
      if (!in.take(R"({"text":)") || !short_segment(in, out)) return std::nullopt;
    } while (in.take(","));
    if (!in.take("]")) return std::nullopt;
  }
  if (!in.take("}") || !in.done()) return std::nullopt;
  out += "]]";
  return out;
}

PageMessage page_event(std::string_view name, std::string_view payload_json) {
  if (name == kMudOutputEvent) {
    if (auto line = short_line(payload_json)) return {std::string(name), std::move(*line), true};
  }
  return {std::string(name), std::string(payload_json)};
}

std::string message_batch(std::span<const PageMessage> messages, std::size_t& next,
                          std::size_t max_bytes) {
  constexpr std::string_view kGroupEnd = "]}";
  std::string out = "[";
  // The run of events open at the end of `out`, if any.
  const PageMessage* run = nullptr;
  for (; next < messages.size(); ++next) {
    const PageMessage& message = messages[next];
    const bool joins = run != nullptr && same_run(*run, message);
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
    const std::size_t closing = (open_after ? kGroupEnd.size() : (message.event.empty() ? 0 : 1)) + 1;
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
  const std::string name = command.name;
  if (!handler(std::move(command))) respond(false, json::quote(command_not_found_text(name)));
}

}  // namespace korvath::shell
