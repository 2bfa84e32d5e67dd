// The live TCP connection to the game server: the shared parts of one connection
// (ConnectionHandle), opening it, the socket reader, the serialised writes and the
// local close. All operations run on the asynchronous runtime; every socket
// operation runs on the socket's own strand. Lock order: the AppState lock before
// the writer lock; the input-buffer lock is never held together with either.
#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/fifo_mutex.h"
#include "base/result.h"

namespace korvath::telnet {

// Received bytes waiting for the stream processor. At this size the reader stops
// reading until the processor has taken them, so the server is slowed by TCP flow
// control and nothing received is lost. It also bounds one tick's work, and with
// it the memory a flood costs (bench/README.md).
inline constexpr size_t kMaxInputBuffer = size_t{256} << 10;
// One read from the socket.
inline constexpr size_t kReadChunk = size_t{256} << 10;

// Time limits of a connection; tests shorten them.
struct ConnectionLimits {
  // Name resolution and every TCP connection attempt together.
  std::chrono::nanoseconds connect_timeout = std::chrono::seconds(15);
  // One write, from taking the writer lock's turn to the last byte; a write that
  // takes longer closes the socket (the server is not reading).
  std::chrono::nanoseconds write_timeout = std::chrono::seconds(15);
};

// The connected socket and the strand that serialises every operation on it.
struct SocketLink;
// One-message channel: a send with nobody waiting is kept for the next receive.
using WakeSignal = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// The shared parts of one connection. Members are reached through ConnectionHandle.
struct ConnectionShared {
  ConnectionShared(std::shared_ptr<Clock> clock, std::chrono::nanoseconds write_timeout)
      : clock(std::move(clock)), write_timeout(write_timeout) {}

  const std::shared_ptr<Clock> clock;
  const std::chrono::nanoseconds write_timeout;

  // Writer slot: the socket's sending side, present while writes may go out.
  FifoMutex writer_lock;
  std::shared_ptr<SocketLink> write_half;  // guarded by writer_lock

  // The socket again, for closing it without waiting behind a blocked write.
  std::mutex link_mutex;
  std::shared_ptr<SocketLink> link;  // guarded by link_mutex

  // Input buffer; the reader sets socket_closed after its last append.
  std::mutex input_mutex;
  std::string input;           // guarded by input_mutex
  bool socket_closed = false;  // guarded by input_mutex
  // Wakes a reader that waits for space in a full buffer: a message is sent each
  // time the processor takes the buffer, and at a local close.
  std::shared_ptr<WakeSignal> reader_wake;  // guarded by input_mutex; set before the reader starts
  // Wakes a processor that waits for input: one message at the first append, or
  // the server's close, after it said so.
  std::shared_ptr<WakeSignal> arrival;  // guarded by input_mutex
  bool processor_waiting = false;       // guarded by input_mutex

  std::atomic<bool> gmcp_active{false};
  std::atomic<bool> mxp_negotiated{false};

  // Set once by a local close (disconnect, a replacing connect, a failed attempt).
  // Shared while read, so the processor and the emitting of its events never wait
  // for each other.
  std::shared_mutex open_mutex;
  bool closed_locally = false;  // guarded by open_mutex
};

// What the stream processor found in the input buffer at one tick.
enum class InputState { bytes, empty_open, empty_closed };

// A cheap, shared reference to one connection; copies compare equal when they
// refer to the same connection.
class ConnectionHandle {
 public:
  explicit ConnectionHandle(std::shared_ptr<ConnectionShared> shared) : shared_(std::move(shared)) {}

  ConnectionShared& shared() const { return *shared_; }
  const std::shared_ptr<Clock>& clock() const { return shared_->clock; }

  bool gmcp_active() const { return shared_->gmcp_active.load(); }
  void set_gmcp_active() const { shared_->gmcp_active.store(true); }
  bool mxp_negotiated() const { return shared_->mxp_negotiated.load(); }
  void set_mxp_negotiated() const { shared_->mxp_negotiated.store(true); }

  bool closed_locally() const;
  // Marks the connection closed locally; from then on run_if_open runs nothing.
  void mark_closed_locally() const;
  // Runs f() unless the connection was closed locally, holding off a local close
  // meanwhile, so nothing f does can follow the close. f must not block; calls
  // from several threads may run at once.
  template <class F>
  bool run_if_open(F&& f) const {
    std::shared_lock guard(shared_->open_mutex);
    if (shared_->closed_locally) return false;
    f();
    return true;
  }

  // Reader side of the input buffer.
  void append_input(std::string_view bytes) const;
  size_t input_size() const;
  void mark_socket_closed() const;
  // Processor side: moves every waiting byte into `out` (emptied first).
  InputState take_input(std::string& out) const;
  // Processor side: unless bytes wait already or the server has closed (false),
  // the next append or the server's close sends a message on `arrival`.
  bool expect_input(const std::shared_ptr<WakeSignal>& arrival) const;

  bool operator==(const ConnectionHandle& other) const { return shared_ == other.shared_; }

 private:
  std::shared_ptr<ConnectionShared> shared_;
};

// A handle in its initial state: no socket, empty buffer, every flag false.
ConnectionHandle new_connection_handle(std::shared_ptr<Clock> clock,
                                       std::chrono::nanoseconds write_timeout = ConnectionLimits{}.write_timeout);

// Resolves "host:port", connects to the first address that accepts, switches
// keep-alive on (15 s idle, 3 s between probes), installs the socket in the handle
// and starts the socket reader. Answers the system's text of the failure, "could
// not resolve to any address", or a time-out text once `timeout` (on the handle's
// clock) has passed.
boost::asio::awaitable<Status> open_connection(std::string host, uint16_t port, ConnectionHandle handle,
                                               std::chrono::nanoseconds timeout);

// Writes all bytes under the writer lock, whole; nothing without a socket. Failures
// are dropped; a write that outlasts the handle's write timeout closes the socket.
boost::asio::awaitable<void> write_to_socket(ConnectionHandle handle, std::string bytes);

// The text's UTF-8 bytes and CR LF in one write. Always succeeds.
boost::asio::awaitable<void> send_line(ConnectionHandle handle, std::string text);

// Local close: marks the handle, closes the socket (ending the reader and any
// blocked write) and empties the writer slot. Never waits behind a blocked write.
boost::asio::awaitable<void> close_connection(ConnectionHandle handle);

}  // namespace korvath::telnet
