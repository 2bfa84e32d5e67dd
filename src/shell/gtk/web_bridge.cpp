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
  ++generation_;
  queue_.clear();
}

void WebBridge::receive(std::string_view text) {
  if (text.size() > kBridgeMaxMessage) {
    std::cerr << "[shell] dropped a bridge message over " << kBridgeMaxMessage << " bytes" << std::endl;
    return;
  }
  auto call = parse_bridge_call(text);
  if (!call.ok()) {
    std::cerr << "[shell] dropped an unreadable bridge message: " << call.error() << std::endl;
    if (auto id = leading_call_id(text)) responder(*id)(false, json::quote(unreadable_call_text(call.error())));
    return;
  }
  Responder respond = responder(call->id);
  if (call->cmd.starts_with(kShellPrefix)) {
    answer_page_dialog(*dialogs_, *call, std::move(respond));
    return;
  }
  route_command(handler_, std::move(*call), std::move(respond));
}

Responder WebBridge::responder(uint64_t id) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
  }
  return [self = shared_from_this(), id, generation](bool ok, std::string json) {
    self->push(generation, reply_message(id, ok, json));
  };
}

void WebBridge::emit(std::string_view name, std::string payload_json) {
  std::string message = event_message(name, payload_json);
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
  }
  push(generation, std::move(message));
}

void WebBridge::push(uint64_t generation, std::string message) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
    queue_.push_back(std::move(message));
    schedule = !std::exchange(scheduled_, true);
  }
  // The bridge lives as long as the program (the application handle holds it).
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &WebBridge::flush, this, nullptr);
}

gboolean WebBridge::flush(gpointer data) {
  auto* self = static_cast<WebBridge*>(data);
  std::vector<std::string> batch;
  {
    std::lock_guard lock(self->mutex_);
    self->scheduled_ = false;
    batch.swap(self->queue_);
  }
  if (batch.empty() || self->view_ == nullptr) return G_SOURCE_REMOVE;
  // Each message is JSON text, which is also a valid script expression.
  std::string script = "window.__SHELL_RECEIVE__&&window.__SHELL_RECEIVE__([";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i > 0) script += ',';
    script += batch[i];
  }
  script += "]);";
  webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace korvath::shell
