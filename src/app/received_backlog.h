// The work that one connection's received data has started and that is not done
// yet, in the steps a received event takes (README.md, "How a received line
// travels"): events handed over by the stream processor and not yet emitted
// ("queued"), lines emitted and waiting only for the trigger matching
// ("matching"), and the tasks they start (trigger responses, vitals updates).
// Each step is bounded by count and by the memory its events hold. The processor
// waits for capacity before it hands over more, so the socket's reading stops
// while a step is at its bound, or while the page is more than kMaxEventBacklog
// behind, and memory stays flat whatever a game sends. The matching's bound is
// far larger than the emitting's, so the view goes on while matching catches up.
// Safe from any thread.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "host/app_handle.h"
#include "telnet/connection.h"
#include "telnet/connection_event.h"

namespace korvath {

// Received events (lines, GMCP messages, ...) handed over and not yet emitted.
inline constexpr size_t kMaxQueuedEvents = 4096;
inline constexpr size_t kMaxQueuedBytes = size_t{16} << 20;
// Lines emitted and waiting for the trigger matching, counting those still
// queued, as they will wait there next.
inline constexpr size_t kMaxMatchingLines = size_t{1} << 16;
inline constexpr size_t kMaxMatchingBytes = size_t{64} << 20;
// Tasks started by received events and still running (delayed trigger responses
// can make many of them wait at once).
inline constexpr size_t kMaxRunningTasks = 4096;

// Events (or lines) and the memory they hold.
struct BacklogLoad {
  size_t count = 0;
  size_t bytes = 0;
  bool operator==(const BacklogLoad&) const = default;
};

// Events of one connection in arrival order, with the load they count for.
struct EventBatch {
  std::vector<telnet::ConnectionEvent> events;
  BacklogLoad load;
};

class ReceivedBacklog {
 public:
  ReceivedBacklog(const boost::asio::any_io_executor& executor, std::shared_ptr<EventSink> page,
                  std::shared_ptr<Clock> clock);

  // Completes once `batch` (at most kMaxQueuedEvents / 2 events) fits in the
  // queued step and in the matching step, fewer than kMaxRunningTasks tasks run
  // and the page is within kMaxEventBacklog. A batch larger than a bound in bytes
  // fits once the steps are empty. A waiter is woken only when the step that held
  // it has fallen to half its bound, so a flood costs one wake-up per half a bound
  // of work, not one per batch. One waiter at a time.
  boost::asio::awaitable<void> wait_for_capacity(BacklogLoad batch);

  // The processor hands events over.
  void events_queued(BacklogLoad events);
  // Queued events were emitted (or dropped); `lines` of them go on to the matching.
  void events_emitted(BacklogLoad events, BacklogLoad lines);
  void lines_matched(BacklogLoad lines);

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

  // The most that ever waited at once in each step.
  BacklogLoad peak_queued() const;
  BacklogLoad peak_matching() const;

 private:
  // One bounded step and the mark at which it wakes a waiter it holds.
  struct Step {
    size_t max_count;
    size_t max_bytes;
    BacklogLoad load{};
    BacklogLoad peak{};
    BacklogLoad wake{SIZE_MAX, SIZE_MAX};

    // False when `more` does not fit on top of `ahead` (also waiting here, later);
    // then the wake mark is set.
    bool admit(BacklogLoad ahead, BacklogLoad more);
    // The step, with `ahead`, has fallen to its wake mark.
    bool fallen_to_mark(BacklogLoad ahead) const;
    void add(BacklogLoad more);
    void remove(BacklogLoad done);
  };

  void task_done();
  // With mutex_ held: wakes the waiter when the work has fallen to its marks.
  void wake_if_capacity();

  const std::shared_ptr<EventSink> page_;
  const std::shared_ptr<Clock> clock_;
  telnet::WakeSignal wake_;
  mutable std::mutex mutex_;
  Step queued_{kMaxQueuedEvents, kMaxQueuedBytes};      // guarded by mutex_
  Step matching_{kMaxMatchingLines, kMaxMatchingBytes};  // guarded by mutex_
  size_t tasks_ = 0;                                      // guarded by mutex_
  size_t wake_tasks_ = SIZE_MAX;                          // guarded by mutex_
  bool waiting_ = false;                                  // guarded by mutex_
};

// Runs `task`, counted by `token` until it ends.
boost::asio::awaitable<void> run_counted(ReceivedBacklog::Task token, boost::asio::awaitable<void> task);

}  // namespace korvath
