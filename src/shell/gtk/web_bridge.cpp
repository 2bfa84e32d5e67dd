/*
 * Passes text both ways between the page and the program. Incoming text is sorted into attach
 * messages, calls answered here, dialog calls and calls for the handler. Replies and events meet
 * in enqueue, which appends them to one queue; flush later empties that queue into a single
 * script. Each queued message is checked against the current document's generation, so a late
 * reply to a replaced page is dropped. The queue, replay and flush state are guarded by mutex_,
 * and attach must run before calls reach the dialogs or handler.
 */
#include "shell/gtk/web_bridge.h"

#include <iostream>
#include <utility>

#include "json/writer.h"
#include "shell/gtk/gtk_dialogs.h"

namespace korvath::shell {

void WebBridge::attach(WebKitWebView* view, GtkDialogs* dialogs, CallHandler handler) {
  view_ = view;
  dialogs_ = dialogs;
  handler_ = std::move(handler);
}

void WebBridge::detach() { view_ = nullptr; }

void WebBridge::new_page() {
  std::lock_guard lock(mutex_);
  // Responders hold the number they were made with: a call taken at generation 3 and answered at 4
  // fails the comparison in enqueue. The replay is left alone, because the next document needs it.
  ++generation_;
  attached_ = false;
  queue_.clear();
  queued_bytes_ = 0;
}

void WebBridge::attach_page() {
  std::optional<Duration> wake;
  {
    std::lock_guard lock(mutex_);
    attached_ = true;
    // Recorded events still queued from an earlier attach are in the snapshot too and would arrive
    // twice.
    queue_.clear();
    queued_bytes_ = 0;
    for (PageMessage& message : replay_.snapshot()) {
      queued_bytes_ += message.memory();
      queue_.push_back(std::move(message));
    }
    // A flush already due will take the replay along. The elapsed time is read under the lock
    // because flush writes last_flush_ there.
    if (!queue_.empty() && !std::exchange(scheduled_, true)) wake = std::chrono::steady_clock::now() - last_flush_;
  }
  if (wake) schedule_flush(*wake);
}

void WebBridge::receive(std::string_view text) {
  if (text.size() > kBridgeMaxMessage) {
    std::cerr << "[shell] dropped a bridge message over " << kBridgeMaxMessage << " bytes" << std::endl;
    return;
  }
  if (parse_attach(text)) {
    attach_page();
    return;
  }
  auto call = parse_bridge_call(text);
  if (!call.ok()) {
    std::cerr << "[shell] dropped an unreadable bridge message: " << call.error() << std::endl;
    // If the id can still be read, the page's call fails with a reason instead of waiting for an
    // answer.
    if (auto id = leading_call_id(text)) responder(*id)(false, json::quote(unreadable_call_text(call.error())));
    return;
  }
  Responder respond = responder(call->id);
  if (call->cmd == kRememberCommandCall) {
    remember_command(call->args, respond);
    return;
  }
  if (call->cmd == kRememberShownCall) {
    bool kept;
    {
      // The lock must end before respond, which locks the same non-recursive mutex again through
      // push.
      std::lock_guard lock(mutex_);
      kept = replay_.record_shown(call->args);
    }
    respond(kept, kept ? "null" : json::quote(kUnreadableShownLine));
    return;
  }
  if (call->cmd.starts_with(kShellPrefix)) {
    answer_page_dialog(*dialogs_, *call, std::move(respond));
    return;
  }
  route_command(handler_, std::move(*call), std::move(respond));
}

void WebBridge::remember_command(const json::Node& args, const Responder& respond) {
  std::optional<std::string> line = remembered_line(args);
  if (!line) {
    respond(false, json::quote("the call names no line"));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    replay_.remember_command(std::move(*line));
  }
  respond(true, "null");
}

Responder WebBridge::responder(uint64_t id) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
  }
  // The shared pointer keeps the bridge alive while a reply is outstanding.
  return [self = shared_from_this(), id, generation](bool ok, std::string json) {
    self->push(generation, reply_message(id, ok, json));
  };
}

void WebBridge::emit(std::string_view name, std::string payload_json) {
  std::unique_lock lock(mutex_);
  // Recording and queueing share one lock: an attach between them would put the event in the
  // snapshot and then queue it again.
  replay_.record(name, payload_json);
  enqueue(std::move(lock), generation_, PageMessage{std::string(name), std::move(payload_json)});
}

void WebBridge::emit_line(const ReceivedLine& line) {
  PageMessage event = PageMessage::line_of(line.short_json());
  std::unique_lock lock(mutex_);
  // The replay has to read the event before the next line moves it away.
  replay_.record_line(event);
  enqueue(std::move(lock), generation_, std::move(event));
}

void WebBridge::emit_gmcp(std::string_view module, std::string payload_json) {
  PageMessage event{std::string(kMudOutputEvent), std::move(payload_json)};
  std::unique_lock lock(mutex_);
  replay_.record_gmcp(module, event);
  enqueue(std::move(lock), generation_, std::move(event));
}

std::size_t WebBridge::backlog_bytes() const {
  std::lock_guard lock(mutex_);
  return queued_bytes_;
}

void WebBridge::push(uint64_t generation, std::string message) {
  enqueue(std::unique_lock(mutex_), generation, PageMessage::whole(std::move(message)));
}

void WebBridge::enqueue(std::unique_lock<std::mutex> lock, uint64_t generation, PageMessage message) {
  if (generation != generation_ || !attached_) return;
  queued_bytes_ += message.memory();
  queue_.push_back(std::move(message));
  // A burst of ten messages schedules one flush; the later nine just join the queue.
  if (std::exchange(scheduled_, true)) return;
  const Duration since_flush = std::chrono::steady_clock::now() - last_flush_;
  lock.unlock();
  schedule_flush(since_flush);
}

void WebBridge::schedule_flush(Duration since_flush) {
  // The bridge lives as long as the program (the application handle holds it).
  if (since_flush >= kBridgeBurstGather) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &WebBridge::flush, this, nullptr);
  } else {
    // Rounding up keeps the timer from firing early: 2.3 ms left becomes 3 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kBridgeBurstGather - since_flush);
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), &WebBridge::flush, this, nullptr);
  }
}

gboolean WebBridge::flush(gpointer data) {
  auto* self = static_cast<WebBridge*>(data);
  std::vector<PageMessage> batch;
  {
    std::lock_guard lock(self->mutex_);
    // Cleared in the same locked section as the swap, so a message arriving afterwards schedules
    // its own flush instead of being stranded.
    self->scheduled_ = false;
    self->last_flush_ = std::chrono::steady_clock::now();
    self->queued_bytes_ = 0;
    batch.swap(self->queue_);
  }
  if (batch.empty() || self->view_ == nullptr) return G_SOURCE_REMOVE;
  // A JSON array is also a valid script expression.
  std::size_t next = 0;
  // The guard makes the script do nothing in a document that has not defined the receiver.
  std::string script = "window.__SHELL_RECEIVE__&&window.__SHELL_RECEIVE__(";
  script += message_batch(batch, next, SIZE_MAX);
  script += ");";
  webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace korvath::shell
