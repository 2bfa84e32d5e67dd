// Batched, back-pressured socket writer of a sample game session.
#include "outbox.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace korvath::sample_game {
namespace {

namespace asio = boost::asio;

// Sleeps until the timer is cancelled: a wake-up signal for one waiter on one thread.
asio::awaitable<void> wait_for_signal(asio::steady_timer& signal) {
  // A deadline that never comes leaves cancel() as the way to wake. Setting it also cancels a wait
  // already pending, hence one waiter for each timer.
  signal.expires_at(asio::steady_timer::time_point::max());
  co_await signal.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

Outbox::Outbox(asio::ip::tcp::socket& socket)
    : socket_(socket), data_ready_(socket.get_executor()), drained_(socket.get_executor()) {}

void Outbox::push(std::string_view bytes) {
  if (closing_ || done_) return;
  // Checked before appending, and without the bytes already being written.
  if (queued_.size() + bytes.size() > kMaxQueuedBytes) {
    finish(false);
    return;
  }
  queued_ += bytes;
  data_ready_.cancel();
}

asio::awaitable<bool> Outbox::drain_to(std::size_t bytes) {
  while (!done_ && queued_.size() + in_flight_.size() > bytes) co_await wait_for_signal(drained_);
  co_return !done_;
}

void Outbox::close() {
  closing_ = true;
  // Wakes an idle writer so that it notices closing_.
  data_ready_.cancel();
}

asio::awaitable<void> Outbox::run() {
  while (!done_) {
    if (queued_.empty()) {
      if (closing_) {
        finish(true);
        co_return;
      }
      co_await wait_for_signal(data_ready_);
      continue;
    }
    // The buffer must not change during the write, so new bytes gather in the other string.
    in_flight_.swap(queued_);
    queued_.clear();
    auto [error, written] = co_await asio::async_write(socket_, asio::buffer(in_flight_),
                                                       asio::as_tuple(asio::use_awaitable));
    // Emptied before drained_ is signalled, because drain_to() counts it.
    in_flight_.clear();
    if (error) break;
    drained_.cancel();
  }
  finish(false);
}

void Outbox::finish(bool graceful) {
  // run() also gets here after an overflow has already finished the outbox.
  if (done_) return;
  done_ = true;
  queued_.clear();
  boost::system::error_code ignored;
  if (graceful) {
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  } else {
    socket_.close(ignored);
  }
  // Both sides may be asleep and must wake to see done_.
  data_ready_.cancel();
  drained_.cancel();
}

}  // namespace korvath::sample_game
