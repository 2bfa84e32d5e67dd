// The browser-mode side of the bridge that every thread may reach: one ordered outbox
// per connected page (replies to that page, events to all pages, in the order they are
// produced; a page that attaches first gets the session replay), and the folder
// requests that the page answers through its path modal. A received line is encoded
// once, in the page's short form, for the replay and the pages alike.
// Thread-safe; the server drains each outbox on its own (main) thread, a delivery at a
// time, so a page's backlog is what its outbox holds plus the delivery being written.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_handle.h"
#include "shell/bridge_message.h"
#include "shell/session_replay.h"

namespace korvath::shell {

class BrowserHub : public EventSink {
 public:
  // One connected page. `wake` is called from the producing thread, outside the hub's
  // lock, when the outbox turns non-empty after a take().
  struct Outbox {
    std::function<void()> wake;
    std::deque<PageMessage> messages;  // guarded by the hub's mutex
    std::size_t bytes = 0;             // the memory the messages hold; guarded by the hub's mutex
    bool woken = false;
    bool open = true;
  };

  // The new outbox starts with the session replay, ahead of every later event.
  std::shared_ptr<Outbox> attach(std::function<void()> wake);
  // Closes the outbox; the last page leaving cancels the folder requests still open.
  void detach(const std::shared_ptr<Outbox>& outbox);

  // Queues a message for one page (dropped once it has left).
  void send(const std::shared_ptr<Outbox>& outbox, std::string message);
  // Queues {"event":name,"payload":...} for every connected page.
  void emit(std::string_view name, std::string payload_json) override;
  void emit_line(const ReceivedLine& line) override;
  void emit_gmcp(std::string_view module, std::string payload_json) override;
  // The memory held by the outbox of the page furthest behind.
  std::size_t backlog_bytes() const override;
  // The oldest messages queued for the page, in order, up to `max_bytes` of text (one
  // message at least); `more` tells whether others still wait.
  std::vector<PageMessage> take(const std::shared_ptr<Outbox>& outbox, std::size_t max_bytes, bool& more);
  // A line the page put in its command history, for the pages that attach later.
  void remember_command(std::string line);
  // A line the page showed itself, for the pages that attach later; false when the
  // arguments are not of the form SessionReplay::record_shown takes.
  bool remember_shown(const json::Node& args);

  // Asks the page for a folder; nullopt at once when no page is connected.
  void request_folder(std::string_view title, std::function<void(std::optional<std::string>)> done);
  // The page's answer to request `id`; false when no such request is open.
  bool answer_folder(uint64_t id, std::optional<std::string> path);

 private:
  // Appends under the lock; collects the outboxes to wake after unlocking.
  static void push_locked(const std::shared_ptr<Outbox>& outbox, PageMessage message,
                          std::vector<std::shared_ptr<Outbox>>& wakes);
  // Queues one event for every connected page; wakes them after unlocking.
  void push_to_pages(std::unique_lock<std::mutex> lock, PageMessage event);

  mutable std::mutex mutex_;
  SessionReplay replay_;
  std::vector<std::shared_ptr<Outbox>> pages_;
  uint64_t next_request_ = 1;
  std::map<uint64_t, std::function<void(std::optional<std::string>)>> folder_requests_;
};

// Browser-mode dialogs: messages go to standard error ("title: text"); folders are
// asked of the page.
class BrowserDialogs : public DialogService {
 public:
  explicit BrowserDialogs(std::shared_ptr<BrowserHub> hub);
  void message(std::string_view title, std::string_view text, MessageKind kind,
               std::string_view button_label) override;
  void pick_folder(std::string_view title,
                   std::function<void(std::optional<std::string>)> done) override;

 private:
  std::shared_ptr<BrowserHub> hub_;
};

}  // namespace korvath::shell
