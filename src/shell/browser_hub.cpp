/*
 * Fans back-end events out to one outbox per attached page and keeps the folder questions that
 * wait for an answer. A producer records its event in the replay and queues it under one hold of
 * the mutex, then runs the wake callbacks after unlocking. The reader empties its outbox with
 * take(), whose result also decides whether the next push has to wake it again.
 */
#include "shell/browser_hub.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "json/writer.h"
#include "shell/bridge_message.h"

namespace korvath::shell {

// Copying the replay and joining pages_ under one lock puts each event either in the snapshot or
// behind it, never in both and never in neither.
std::shared_ptr<BrowserHub::Outbox> BrowserHub::attach(std::function<void()> wake) {
  auto outbox = std::make_shared<Outbox>();
  outbox->wake = std::move(wake);
  std::lock_guard lock(mutex_);
  for (PageMessage& message : replay_.snapshot()) {
    outbox->bytes += message.memory();
    outbox->messages.push_back(std::move(message));
  }
  // A replay that left messages counts as already woken although wake was not called, so the
  // caller has to call take() once by itself after attaching.
  outbox->woken = !outbox->messages.empty();
  pages_.push_back(outbox);
  return outbox;
}

void BrowserHub::detach(const std::shared_ptr<Outbox>& outbox) {
  std::map<uint64_t, std::function<void(std::optional<std::string>)>> cancelled;
  {
    std::lock_guard lock(mutex_);
    outbox->open = false;
    outbox->messages.clear();
    outbox->bytes = 0;
    std::erase(pages_, outbox);
    // The callbacks are swapped out here and run after unlocking, because one that calls back into
    // the hub would lock the non-recursive mutex a second time.
    if (pages_.empty()) cancelled.swap(folder_requests_);
  }
  for (auto& [id, done] : cancelled) done(std::nullopt);
}

// The caller must hold mutex_. Only the push that finds woken false adds the outbox to `wakes`, so
// three messages queued between two takes cause one wake.
void BrowserHub::push_locked(const std::shared_ptr<Outbox>& outbox, PageMessage message,
                             std::vector<std::shared_ptr<Outbox>>& wakes) {
  if (!outbox->open) return;
  outbox->bytes += message.memory();
  outbox->messages.push_back(std::move(message));
  if (!outbox->woken) {
    outbox->woken = true;
    wakes.push_back(outbox);
  }
}

void BrowserHub::send(const std::shared_ptr<Outbox>& outbox, std::string message) {
  std::vector<std::shared_ptr<Outbox>> wakes;
  {
    std::lock_guard lock(mutex_);
    push_locked(outbox, PageMessage::whole(std::move(message)), wakes);
  }
  for (const auto& page : wakes) page->wake();
}

// Takes over the caller's lock, so no other event can slip in between the replay record and the
// queues, and both keep the same order.
void BrowserHub::push_to_pages(std::unique_lock<std::mutex> lock, PageMessage event) {
  std::vector<std::shared_ptr<Outbox>> wakes;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // The last page receives the event by move and the others a copy: three pages cost two copies.
    push_locked(pages_[i], i + 1 < pages_.size() ? event : std::move(event), wakes);
  }
  lock.unlock();
  for (const auto& page : wakes) page->wake();
}

void BrowserHub::emit(std::string_view name, std::string payload_json) {
  std::unique_lock lock(mutex_);
  replay_.record(name, payload_json);
  if (pages_.empty()) return;
  push_to_pages(std::move(lock), PageMessage{std::string(name), std::move(payload_json)});
}

void BrowserHub::emit_line(const ReceivedLine& line) {
  // Encoded before locking, which keeps that work out of the time other threads wait for the
  // mutex.
  PageMessage event = PageMessage::line_of(line.short_json());
  std::unique_lock lock(mutex_);
  replay_.record_line(event);
  if (pages_.empty()) return;
  push_to_pages(std::move(lock), std::move(event));
}

void BrowserHub::emit_gmcp(std::string_view module, std::string payload_json) {
  PageMessage event{std::string(kMudOutputEvent), std::move(payload_json)};
  std::unique_lock lock(mutex_);
  replay_.record_gmcp(module, event);
  if (pages_.empty()) return;
  push_to_pages(std::move(lock), std::move(event));
}

std::vector<PageMessage> BrowserHub::take(const std::shared_ptr<Outbox>& outbox, std::size_t max_bytes, bool& more) {
  std::vector<PageMessage> taken;
  std::lock_guard lock(mutex_);
  std::size_t size = 0;
  // With max_bytes 100 and sizes 60, 30 and 20, the first two leave (90) and the third stays,
  // since 110 would pass the limit.
  while (!outbox->messages.empty() && (taken.empty() || size + outbox->messages.front().size() <= max_bytes)) {
    PageMessage& next = outbox->messages.front();
    size += next.size();
    // Must come before the move, which would change what memory() reports and let the count drift.
    outbox->bytes -= next.memory();
    taken.push_back(std::move(next));
    outbox->messages.pop_front();
  }
  more = !outbox->messages.empty();
  // While messages remain the outbox stays woken, so new pushes do not wake the reader; it must
  // call take() again when `more` is true.
  outbox->woken = more;
  return taken;
}

bool BrowserHub::remember_shown(const json::Node& args) {
  std::lock_guard lock(mutex_);
  return replay_.record_shown(args);
}

void BrowserHub::remember_command(std::string line) {
  std::lock_guard lock(mutex_);
  replay_.remember_command(std::move(line));
}

std::size_t BrowserHub::backlog_bytes() const {
  std::lock_guard lock(mutex_);
  std::size_t most = 0;
  for (const auto& page : pages_) most = std::max(most, page->bytes);
  return most;
}

void BrowserHub::request_folder(std::string_view title,
                                std::function<void(std::optional<std::string>)> done) {
  // Real ids start at 1, so 0 means no page was connected and `done` was not moved away.
  uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (!pages_.empty()) {
      id = next_request_++;
      folder_requests_.emplace(id, std::move(done));
    }
  }
  if (id == 0) {
    done(std::nullopt);
    return;
  }
  // The request is registered before pages hear of it, so a quick answer finds it. emit() locks
  // the mutex itself and must run after the block above.
  emit("shell:pick-folder",
       "{\"request\":" + std::to_string(id) + ",\"title\":" + json::quote(title) + "}");
}

bool BrowserHub::answer_folder(uint64_t id, std::optional<std::string> path) {
  std::function<void(std::optional<std::string>)> done;
  {
    std::lock_guard lock(mutex_);
    auto it = folder_requests_.find(id);
    if (it == folder_requests_.end()) return false;
    done = std::move(it->second);
    // Erasing under the lock lets just one answer win when several pages reply; later ones get
    // false.
    folder_requests_.erase(it);
  }
  done(std::move(path));
  return true;
}

BrowserDialogs::BrowserDialogs(std::shared_ptr<BrowserHub> hub) : hub_(std::move(hub)) {}

void BrowserDialogs::message(std::string_view title, std::string_view text, MessageKind,
                             std::string_view) {
  std::cerr << title << ": " << text << std::endl;
}

void BrowserDialogs::pick_folder(std::string_view title,
                                 std::function<void(std::optional<std::string>)> done) {
  hub_->request_folder(title, std::move(done));
}

}  // namespace korvath::shell
