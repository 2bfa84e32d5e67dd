// Outbox: the one path by which a session's bytes reach its socket. Producers queue
// bytes; one writer coroutine sends everything queued in a single async_write, so
// writes are large and never interleave. Producers that send a lot wait for the queue
// to drain (back-pressure). Used only on the server's single I/O thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvath::sample_game {

class Outbox {
 public:
  // A client that lets this much pile up unread is disconnected.
  static constexpr std::size_t kMaxQueuedBytes = 16 * 1024 * 1024;

  explicit Outbox(boost::asio::ip::tcp::socket& socket);

  // Queues bytes for the writer; ignored once the outbox is closing or done.
  void push(std::string_view bytes);
  // Waits until at most `bytes` are queued or being written. False once the
  // connection is gone (write failure, overflow or close).
  boost::asio::awaitable<bool> drain_to(std::size_t bytes);
  // Accepts no more bytes: the writer sends what is queued, then shuts down the
  // sending side (the client sees the end of the stream; the socket stays readable).
  void close();
  // The writer; ends after close() and the last write, or at the first write failure
  // (which closes the socket).
  boost::asio::awaitable<void> run();
  bool done() const { return done_; }

 private:
  void finish(bool graceful);

  boost::asio::ip::tcp::socket& socket_;
  std::string queued_;
  std::string in_flight_;
  bool closing_ = false;
  bool done_ = false;
  boost::asio::steady_timer data_ready_;
  boost::asio::steady_timer drained_;
};

}  // namespace korvath::sample_game
