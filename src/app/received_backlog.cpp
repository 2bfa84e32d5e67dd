/*
 * Counts received work through its steps and holds the producer back while a step is full. Load
 * enters the queued step, moves on to matching when emitted, and leaves when matched; tasks are
 * counted by tokens. A waiter that does not fit leaves wake marks behind, and each call that takes
 * load away checks them. One mutex guards all counts and marks.
 */
#include "app/received_backlog.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "telnet/connection_tasks.h"

namespace korvath {

namespace asio = boost::asio;

namespace {

constexpr BacklogLoad kNoMark{SIZE_MAX, SIZE_MAX};

// Where a full step wakes its waiter: at half its bound, lower when the waiting
// batch needs more room than that, and once empty for a batch over the bound.
size_t wake_mark(size_t max, size_t wanted) { return wanted > max ? 0 : std::min(max / 2, max - wanted); }

}  // namespace

// With 3000 events waiting and a bound of 4096, a batch of 1500 is refused and the count mark
// becomes min(2048, 2596) = 2048. The byte bound is skipped when nothing waits, so an oversized
// batch can pass alone. A bound that is not exceeded keeps no mark and so never delays the
// wake-up.
bool ReceivedBacklog::Step::admit(BacklogLoad ahead, BacklogLoad more) {
  const BacklogLoad waiting{load.count + ahead.count, load.bytes + ahead.bytes};
  const bool count_full = waiting.count + more.count > max_count;
  const bool bytes_full = waiting.count > 0 && waiting.bytes + more.bytes > max_bytes;
  wake = kNoMark;
  if (count_full) wake.count = wake_mark(max_count, more.count);
  if (bytes_full) wake.bytes = wake_mark(max_bytes, more.bytes);
  return !count_full && !bytes_full;
}

bool ReceivedBacklog::Step::fallen_to_mark(BacklogLoad ahead) const {
  return load.count + ahead.count <= wake.count && load.bytes + ahead.bytes <= wake.bytes;
}

void ReceivedBacklog::Step::add(BacklogLoad more) {
  load.count += more.count;
  load.bytes += more.bytes;
  peak.count = std::max(peak.count, load.count);
  peak.bytes = std::max(peak.bytes, load.bytes);
}

// The counts are unsigned: removing more than was added would wrap to a huge load and block the
// waiter.
void ReceivedBacklog::Step::remove(BacklogLoad done) {
  load.count -= done.count;
  load.bytes -= done.bytes;
}

ReceivedBacklog::ReceivedBacklog(const asio::any_io_executor& executor, std::shared_ptr<EventSink> page,
                                 std::shared_ptr<Clock> clock)
    : page_(std::move(page)), clock_(std::move(clock)), wake_(executor, 1) {}

asio::awaitable<void> ReceivedBacklog::wait_for_capacity(BacklogLoad batch) {
  for (;;) {
    {
      std::lock_guard guard(mutex_);
      // All three checks run before the test, with no short circuit, so every mark is fresh when
      // waiting_ is set. Passing reserves nothing; the load counts once events_queued is called.
      const bool queued_fits = queued_.admit({}, batch);
      const bool matching_fits = matching_.admit(queued_.load, batch);
      const bool tasks_fit = tasks_ < kMaxRunningTasks;
      wake_tasks_ = tasks_fit ? SIZE_MAX : kMaxRunningTasks / 2;
      if (queued_fits && matching_fits && tasks_fit) break;
      waiting_ = true;
    }
    // Reached with the mutex released. The channel's one slot keeps a wake-up sent before this
    // receive starts.
    co_await wake_.async_receive(asio::as_tuple(asio::use_awaitable));
  }
  // The page's backlog is polled: the shell reports no change of it.
  if (page_) {
    const auto executor = co_await asio::this_coro::executor;
    while (page_->backlog_bytes() > kMaxEventBacklog) {
      co_await clock_->sleep(executor, telnet::kProcessorTick, asio::as_tuple(asio::use_awaitable));
    }
  }
}

void ReceivedBacklog::events_queued(BacklogLoad events) {
  std::lock_guard guard(mutex_);
  queued_.add(events);
}

void ReceivedBacklog::events_emitted(BacklogLoad events, BacklogLoad lines) {
  std::lock_guard guard(mutex_);
  // Both changes share one lock, so no reader sees lines that have left one step and not reached
  // the other.
  queued_.remove(events);
  matching_.add(lines);
  wake_if_capacity();
}

void ReceivedBacklog::lines_matched(BacklogLoad lines) {
  if (lines == BacklogLoad{}) return;
  std::lock_guard guard(mutex_);
  matching_.remove(lines);
  wake_if_capacity();
}

ReceivedBacklog::Task ReceivedBacklog::start_task(const std::shared_ptr<ReceivedBacklog>& backlog) {
  std::lock_guard guard(backlog->mutex_);
  ++backlog->tasks_;
  // The token's shared pointer keeps the backlog alive until the task is counted off. Its
  // destructor takes the mutex, so a token must not die while that is held.
  return Task(backlog);
}

void ReceivedBacklog::task_done() {
  std::lock_guard guard(mutex_);
  --tasks_;
  wake_if_capacity();
}

BacklogLoad ReceivedBacklog::peak_queued() const {
  std::lock_guard guard(mutex_);
  return queued_.peak;
}

BacklogLoad ReceivedBacklog::peak_matching() const {
  std::lock_guard guard(mutex_);
  return matching_.peak;
}

void ReceivedBacklog::wake_if_capacity() {
  if (waiting_ && queued_.fallen_to_mark({}) && matching_.fallen_to_mark(queued_.load) && tasks_ <= wake_tasks_) {
    // Cleared before sending, so later removals send no second wake-up for the same wait.
    waiting_ = false;
    wake_.try_send(boost::system::error_code());
  }
}

// The token lives in the coroutine's frame, so the task is counted off even when it throws.
asio::awaitable<void> run_counted([[maybe_unused]] ReceivedBacklog::Task token, asio::awaitable<void> task) {
  co_await std::move(task);
}

}  // namespace korvath
