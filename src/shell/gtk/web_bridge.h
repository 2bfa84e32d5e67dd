// The window-mode bridge: envelopes arrive from the page through the WebKit message
// handler "korvath" (main thread); replies and events from any thread join one FIFO
// queue that the GTK main thread hands to the page in batches through
// window.__SHELL_RECEIVE__. A new document drops what was meant for the old one and
// receives nothing until it attaches; then the session replay comes first.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/app_handle.h"
#include "shell/bridge_message.h"
#include "shell/session_replay.h"

namespace korvath::shell {

class GtkDialogs;

class WebBridge : public EventSink, public std::enable_shared_from_this<WebBridge> {
 public:
  // Main thread. `view` may be null until the web view exists.
  void attach(WebKitWebView* view, GtkDialogs* dialogs, CallHandler handler);
  // Main thread, when the web view goes away: nothing is delivered after it.
  void detach();
  // Main thread, when a new document is committed.
  void new_page();
  // Main thread: one message posted by the page (the attach message or an envelope).
  void receive(std::string_view text);

  void emit(std::string_view name, std::string payload_json) override;
  void emit_line(const ReceivedLine& line) override;
  void emit_gmcp(std::string_view module, std::string payload_json) override;
  std::size_t backlog_bytes() const override;

 private:
  using Duration = std::chrono::steady_clock::duration;

  Responder responder(uint64_t id);
  // Keeps a line of the page's command history for the next page of this run.
  void remember_command(const json::Node& args, const Responder& respond);
  void attach_page();
  void push(uint64_t generation, std::string message);
  // Queues `message` for the attached page of `generation` under `lock` (held on
  // mutex_), then schedules a flush unless one is already due.
  void enqueue(std::unique_lock<std::mutex> lock, uint64_t generation, PageMessage message);
  void schedule_flush(Duration since_flush);
  static gboolean flush(gpointer self);

  WebKitWebView* view_ = nullptr;  // main thread only
  GtkDialogs* dialogs_ = nullptr;  // main thread only
  CallHandler handler_;            // main thread only

  mutable std::mutex mutex_;
  uint64_t generation_ = 0;
  bool attached_ = false;
  SessionReplay replay_;
  std::vector<PageMessage> queue_;
  std::size_t queued_bytes_ = 0;
  bool scheduled_ = false;
  std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace korvath::shell
