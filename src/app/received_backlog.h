// The work that one connection's received data has started and that is not done
// yet: events on their way to the page and lines on their way through the
// trigger matching (counted from the stream processor's hand-over until emitted,
// and lines until matched), and the tasks they start (trigger responses, vitals
// updates). The processor waits for room before it hands over more, so the
// socket's reading stops while the work is at its bounds, or while the page is
// more than kMaxEventBacklog behind, and memory stays flat whatever a game sends.
// Safe from any thread.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "host/app_handle.h"
#include "telnet/connection.h"

namespace korvath {

// Received events (lines, GMCP messages, ...) waiting to be emitted or matched.
inline constexpr size_t kMaxQueuedEvents = 4096;
// Tasks started by received events and still running (delayed trigger responses
// can make many of them wait at once).
inline constexpr size_t kMaxRunningTasks = 4096;

class ReceivedBacklog {
 public:
  ReceivedBacklog(const boost::asio::any_io_executor& executor, std::shared_ptr<EventSink> page,
                  std::shared_ptr<Clock> clock);

  // Completes once `count` more events fit (count at most kMaxQueuedEvents / 2),
  // fewer than kMaxRunningTasks tasks run and the page is within kMaxEventBacklog.
  // A waiter is woken only when the work that held it has fallen to half its bound,
  // so a flood costs one wake-up per half a bound of work, not one per batch.
  // One waiter at a time.
  boost::asio::awaitable<void> make_room(size_t count);

  void events_added(size_t count);
  void events_done(size_t count);

  // One task counted as under way for as long as the token lives.
  class Task {
   public:
    explicit Task(std::shared_ptr<ReceivedBacklog> backlog) : backlog_(std::move(backlog)) {}
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) = delete;
    ~Task() {
      if (backlog_) backlog_->task_done();
    }

   private:
    std::shared_ptr<ReceivedBacklog> backlog_;
  };
  // Counts a task as started; it is done when the token goes.
  static Task start_task(const std::shared_ptr<ReceivedBacklog>& backlog);

  // The most events that were ever waiting at once.
  size_t peak_events() const;

 private:
  void task_done();
  // With mutex_ held: wakes the waiter when the work has fallen to its marks.
  void wake_if_room();

  const std::shared_ptr<EventSink> page_;
  const std::shared_ptr<Clock> clock_;
  telnet::RoomSignal room_;
  mutable std::mutex mutex_;
  size_t events_ = 0;       // guarded by mutex_
  size_t tasks_ = 0;        // guarded by mutex_
  size_t peak_events_ = 0;  // guarded by mutex_
  bool waiting_ = false;    // guarded by mutex_
  size_t wake_events_ = 0;  // guarded by mutex_; the marks that wake the waiter
  size_t wake_tasks_ = 0;   // guarded by mutex_
};

// Runs `task`, counted by `token` until it ends.
boost::asio::awaitable<void> run_counted(ReceivedBacklog::Task token, boost::asio::awaitable<void> task);

}  // namespace korvath
