#include "telnet/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <exception>

#include "telnet/caps.h"

namespace korvath::telnet {

namespace asio = boost::asio;
using asio::ip::tcp;

// The coroutines that use the socket run on the runtime's executor and enter the
// strand only for their socket work (enter_strand, strand-bound completions), so
// no coroutine frame belongs to the strand when the runtime shuts down.
struct SocketLink {
  explicit SocketLink(const asio::any_io_executor& ex) : strand(asio::make_strand(ex)), socket(strand) {}
  asio::strand<asio::any_io_executor> strand;
  tcp::socket socket;  // its operations complete on the strand
};

namespace {

// Keep-alive: first probe after this much silence, then one probe per interval.
constexpr int kKeepAliveIdleSeconds = 15;
constexpr int kKeepAliveIntervalSeconds = 3;

const auto kIgnoreFailure = [](std::exception_ptr) {};

// Resumes the awaiting coroutine inside the link's strand; it stays there until
// it next waits for something that does not complete on the strand.
auto enter_strand(SocketLink& link) { return asio::post(asio::bind_executor(link.strand, asio::use_awaitable)); }

// A completion token that resumes the coroutine inside the link's strand.
auto on_strand(SocketLink& link) { return asio::bind_executor(link.strand, asio::as_tuple(asio::use_awaitable)); }

// On the strand.
void close_socket(SocketLink& link) {
  boost::system::error_code ignored;
  link.socket.close(ignored);
}

std::string describe_duration(std::chrono::nanoseconds d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// On the strand.
void enable_keepalive(tcp::socket& socket) {
  const int fd = socket.native_handle();
  const int on = 1;
  const int idle = kKeepAliveIdleSeconds;
  const int interval = kKeepAliveIntervalSeconds;
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0) {
    return;
  }
  const boost::system::error_code error(errno, boost::system::system_category());
  report_limit("failed to enable TCP keepalive: " + error.message());
}

// An address literal in brackets ("[::1]") is resolved without them.
std::string resolver_host(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// One connection attempt, doing its socket work on the link's strand; it reports
// once through `done`: an empty text for success, else the failure's text. After
// a time-out the waiter abandons it: the resolver is cancelled and the socket closed.
struct Attempt {
  explicit Attempt(const asio::any_io_executor& ex)
      : link(std::make_shared<SocketLink>(ex)), resolver(link->strand), done(ex, 1) {}

  std::shared_ptr<SocketLink> link;
  tcp::resolver resolver;
  bool abandoned = false;  // on the strand
  asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)> done;
};

asio::awaitable<void> run_attempt(std::shared_ptr<Attempt> attempt, std::string host, uint16_t port) {
  if (host.empty()) {
    // The resolver would take an empty name for the local host.
    const boost::system::error_code not_found = asio::error::host_not_found;
    attempt->done.try_send(boost::system::error_code(), not_found.message());
    co_return;
  }
  co_await enter_strand(*attempt->link);
  auto [resolve_error, endpoints] = co_await attempt->resolver.async_resolve(
      host, std::to_string(port), tcp::resolver::numeric_service, on_strand(*attempt->link));
  if (attempt->abandoned) co_return;
  std::string failure;
  if (resolve_error) {
    failure = resolve_error.message();
  } else if (endpoints.empty()) {
    failure = "could not resolve to any address";
  } else {
    tcp::socket& socket = attempt->link->socket;
    for (const auto& entry : endpoints) {
      close_socket(*attempt->link);
      auto [connect_error] = co_await socket.async_connect(entry.endpoint(), on_strand(*attempt->link));
      if (attempt->abandoned) co_return;
      if (!connect_error) {
        failure.clear();
        break;
      }
      failure = connect_error.message();
    }
    if (failure.empty()) enable_keepalive(socket);
  }
  attempt->done.try_send(boost::system::error_code(), std::move(failure));
}

// Reads into the input buffer until end of stream, a read error or the local
// close; then closes the socket and empties the writer slot.
asio::awaitable<void> socket_reader_task(std::shared_ptr<SocketLink> link, ConnectionHandle handle) {
  std::shared_ptr<WakeSignal> reader_wake;
  {
    std::lock_guard guard(handle.shared().input_mutex);
    reader_wake = handle.shared().reader_wake;
  }
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    while (handle.input_size() >= kMaxInputBuffer && !handle.closed_locally()) {
      co_await reader_wake->async_receive(asio::as_tuple(asio::use_awaitable));
    }
    if (!link->strand.running_in_this_thread()) co_await enter_strand(*link);
    auto [error, size] = co_await link->socket.async_read_some(asio::buffer(buffer), on_strand(*link));
    if (!error && size > 0) {
      handle.append_input(std::string_view(buffer.data(), size));
      continue;
    }
    if (!handle.closed_locally()) handle.mark_socket_closed();
    break;
  }
  close_socket(*link);  // still inside the strand the read completed on
  ConnectionShared& shared = handle.shared();
  {
    std::lock_guard guard(shared.link_mutex);
    shared.link.reset();
  }
  co_await shared.writer_lock.lock();
  shared.write_half.reset();
  shared.writer_lock.unlock();
}

// One write raced against the write timeout. The write and the deadline both
// complete on the strand, so whichever loses is cancelled from there.
asio::awaitable<void> write_on_strand(std::shared_ptr<SocketLink> link, std::string bytes,
                                      std::shared_ptr<Clock> clock, std::chrono::nanoseconds timeout) {
  co_await enter_strand(*link);
  auto write = asio::async_write(link->socket, asio::buffer(bytes), asio::deferred);
  auto deadline = clock->sleep(asio::any_io_executor(link->strand), timeout, asio::deferred);
  auto [order, write_error, written, deadline_error] =
      co_await asio::experimental::make_parallel_group(std::move(write), std::move(deadline))
          .async_wait(asio::experimental::wait_for_one(), asio::bind_executor(link->strand, asio::use_awaitable));
  if (order[0] == 1 && !deadline_error) {
    close_socket(*link);
    report_limit("write to the game server timed out after " + describe_duration(timeout) +
                 "; connection closed");
  }
}

}  // namespace

bool ConnectionHandle::closed_locally() const {
  std::shared_lock guard(shared_->open_mutex);
  return shared_->closed_locally;
}

void ConnectionHandle::mark_closed_locally() const {
  std::lock_guard guard(shared_->open_mutex);
  shared_->closed_locally = true;
}

namespace {

// With input_mutex held: wakes a processor that waits for input.
void wake_processor(ConnectionShared& shared) {
  if (!shared.processor_waiting) return;
  shared.processor_waiting = false;
  shared.arrival->try_send(boost::system::error_code());
}

}  // namespace

void ConnectionHandle::append_input(std::string_view bytes) const {
  std::lock_guard guard(shared_->input_mutex);
  shared_->input.append(bytes);
  wake_processor(*shared_);
}

size_t ConnectionHandle::input_size() const {
  std::lock_guard guard(shared_->input_mutex);
  return shared_->input.size();
}

void ConnectionHandle::mark_socket_closed() const {
  std::lock_guard guard(shared_->input_mutex);
  shared_->socket_closed = true;
  wake_processor(*shared_);
}

InputState ConnectionHandle::take_input(std::string& out) const {
  out.clear();
  std::lock_guard guard(shared_->input_mutex);
  shared_->processor_waiting = false;
  if (!shared_->input.empty()) {
    out.swap(shared_->input);
    if (shared_->reader_wake) shared_->reader_wake->try_send(boost::system::error_code());
    return InputState::bytes;
  }
  return shared_->socket_closed ? InputState::empty_closed : InputState::empty_open;
}

bool ConnectionHandle::expect_input(const std::shared_ptr<WakeSignal>& arrival) const {
  std::lock_guard guard(shared_->input_mutex);
  if (!shared_->input.empty() || shared_->socket_closed) return false;
  shared_->arrival = arrival;
  shared_->processor_waiting = true;
  return true;
}

ConnectionHandle new_connection_handle(std::shared_ptr<Clock> clock, std::chrono::nanoseconds write_timeout) {
  return ConnectionHandle(std::make_shared<ConnectionShared>(std::move(clock), write_timeout));
}

asio::awaitable<Status> open_connection(std::string host, uint16_t port, ConnectionHandle handle,
                                        std::chrono::nanoseconds timeout) {
  const auto ex = co_await asio::this_coro::executor;
  const std::string address = host + ":" + std::to_string(port);
  auto attempt = std::make_shared<Attempt>(ex);
  auto run = run_attempt(attempt, resolver_host(std::move(host)), port);
  asio::co_spawn(ex, std::move(run), kIgnoreFailure);

  auto outcome = attempt->done.async_receive(asio::deferred);
  auto deadline = handle.clock()->sleep(ex, timeout, asio::deferred);
  auto [order, receive_error, failure, deadline_error] =
      co_await asio::experimental::make_parallel_group(std::move(outcome), std::move(deadline))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  if (order[0] == 1) {
    asio::post(attempt->link->strand, [attempt] {
      attempt->abandoned = true;
      attempt->resolver.cancel();
      close_socket(*attempt->link);
    });
    co_return make_error("connecting to " + address + " timed out after " + describe_duration(timeout));
  }
  if (receive_error) co_return make_error(receive_error.message());
  if (!failure.empty()) co_return make_error(std::move(failure));

  ConnectionShared& shared = handle.shared();
  {
    std::lock_guard guard(shared.input_mutex);
    shared.socket_closed = false;
    shared.reader_wake = std::make_shared<WakeSignal>(ex, 1);
  }
  {
    std::lock_guard guard(shared.link_mutex);
    shared.link = attempt->link;
  }
  co_await shared.writer_lock.lock();
  shared.write_half = attempt->link;
  shared.writer_lock.unlock();

  auto reader = socket_reader_task(attempt->link, handle);
  asio::co_spawn(ex, std::move(reader), kIgnoreFailure);
  co_return Status();
}

asio::awaitable<void> write_to_socket(ConnectionHandle handle, std::string bytes) {
  ConnectionShared& shared = handle.shared();
  co_await shared.writer_lock.lock();
  FifoUnlockOnExit unlock(shared.writer_lock);
  std::shared_ptr<SocketLink> link = shared.write_half;
  if (!link || bytes.empty()) co_return;
  co_await write_on_strand(std::move(link), std::move(bytes), handle.clock(), shared.write_timeout);
}

asio::awaitable<void> send_line(ConnectionHandle handle, std::string text) {
  text += "\r\n";
  co_await write_to_socket(std::move(handle), std::move(text));
}

asio::awaitable<void> close_connection(ConnectionHandle handle) {
  handle.mark_closed_locally();
  ConnectionShared& shared = handle.shared();
  {
    std::lock_guard guard(shared.input_mutex);
    if (shared.reader_wake) shared.reader_wake->try_send(boost::system::error_code());
  }
  std::shared_ptr<SocketLink> link;
  {
    std::lock_guard guard(shared.link_mutex);
    link = std::move(shared.link);
  }
  // Closing on the strand ends the reader's read and any blocked write, which
  // then gives the writer lock up.
  if (link) asio::post(link->strand, [link] { close_socket(*link); });
  co_await shared.writer_lock.lock();
  shared.write_half.reset();
  shared.writer_lock.unlock();
}

}  // namespace korvath::telnet
