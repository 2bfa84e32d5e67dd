#include "app/received_backlog.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "telnet/connection_tasks.h"

namespace korvath {

namespace asio = boost::asio;

ReceivedBacklog::ReceivedBacklog(const asio::any_io_executor& executor, std::shared_ptr<EventSink> page,
                                 std::shared_ptr<Clock> clock)
    : page_(std::move(page)), clock_(std::move(clock)), room_(executor, 1) {}

asio::awaitable<void> ReceivedBacklog::make_room(size_t count) {
  for (;;) {
    {
      std::lock_guard guard(mutex_);
      const bool events_full = events_ + count > kMaxQueuedEvents;
      const bool tasks_full = tasks_ >= kMaxRunningTasks;
      if (!events_full && !tasks_full) break;
      wake_events_ = events_full ? kMaxQueuedEvents / 2 : kMaxQueuedEvents - count;
      wake_tasks_ = tasks_full ? kMaxRunningTasks / 2 : kMaxRunningTasks - 1;
      waiting_ = true;
    }
    co_await room_.async_receive(asio::as_tuple(asio::use_awaitable));
  }
  // The page's backlog is polled: the shell reports no change of it.
  if (page_) {
    const auto executor = co_await asio::this_coro::executor;
    while (page_->backlog_bytes() > kMaxEventBacklog) {
      co_await clock_->sleep(executor, telnet::kProcessorTick, asio::as_tuple(asio::use_awaitable));
    }
  }
}

void ReceivedBacklog::events_added(size_t count) {
  std::lock_guard guard(mutex_);
  events_ += count;
  peak_events_ = std::max(peak_events_, events_);
}

void ReceivedBacklog::events_done(size_t count) {
  if (count == 0) return;
  std::lock_guard guard(mutex_);
  events_ -= count;
  wake_if_room();
}

ReceivedBacklog::Task ReceivedBacklog::start_task(const std::shared_ptr<ReceivedBacklog>& backlog) {
  std::lock_guard guard(backlog->mutex_);
  ++backlog->tasks_;
  return Task(backlog);
}

void ReceivedBacklog::task_done() {
  std::lock_guard guard(mutex_);
  --tasks_;
  wake_if_room();
}

size_t ReceivedBacklog::peak_events() const {
  std::lock_guard guard(mutex_);
  return peak_events_;
}

void ReceivedBacklog::wake_if_room() {
  if (waiting_ && events_ <= wake_events_ && tasks_ <= wake_tasks_) {
    waiting_ = false;
    room_.try_send(boost::system::error_code());
  }
}

asio::awaitable<void> run_counted([[maybe_unused]] ReceivedBacklog::Task token, asio::awaitable<void> task) {
  co_await std::move(task);
}

}  // namespace korvath
