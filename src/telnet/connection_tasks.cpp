#include "telnet/connection_tasks.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <string>
#include <utility>
#include <vector>

#include "telnet/stream_processor.h"
#include "telnet/telnet_options.h"

namespace korvath::telnet {

namespace asio = boost::asio;

namespace {

// A tick buffer larger than this is released once its bytes are processed.
constexpr size_t kKeptTickCapacity = size_t{64} << 10;

// Writes or waits for one output; false when the output is neither.
asio::awaitable<bool> write_or_pause(const ConnectionHandle& handle, ProcessorOutput& output) {
  if (auto* send = std::get_if<SendBytes>(&output)) {
    co_await write_to_socket(handle, std::move(send->bytes));
    co_return true;
  }
  if (const auto* pause = std::get_if<Pause>(&output)) {
    const auto ex = co_await asio::this_coro::executor;
    co_await handle.clock()->sleep(ex, pause->duration, asio::as_tuple(asio::use_awaitable));
    co_return true;
  }
  co_return false;
}

// Events collected for one hand-over and the memory they hold.
struct EventRun {
  std::vector<ConnectionEvent> events;
  size_t bytes = 0;

  bool full() const { return events.size() == kMaxDispatchEvents || bytes >= kMaxDispatchBytes; }
};

// Hands the collected events over once the target has capacity for them; false
// once the connection was closed locally.
asio::awaitable<bool> hand_over(const ConnectionHandle& handle, EventTarget& target, EventRun& run) {
  if (run.events.empty()) co_return true;
  co_await target.wait_for_capacity(run.events.size(), run.bytes);
  co_return handle.run_if_open([&] { target.dispatch(std::exchange(run.events, {}), std::exchange(run.bytes, 0)); });
}

// The registration that answers the server's GMCP offer, beside the stream: 50 ms
// after DO GMCP.
asio::awaitable<void> register_after_offer(ConnectionHandle handle) {
  const auto ex = co_await asio::this_coro::executor;
  co_await handle.clock()->sleep(ex, kGmcpRegistrationPause, asio::as_tuple(asio::use_awaitable));
  if (handle.closed_locally()) co_return;
  co_await send_gmcp_registration(std::move(handle));
}

// Runs one tick's outputs in order, the events in runs between writes and
// pauses; false once the connection was closed locally.
asio::awaitable<bool> run_outputs(const ConnectionHandle& handle, std::vector<ProcessorOutput>& outputs,
                                  EventTarget& target) {
  EventRun run;
  for (ProcessorOutput& output : outputs) {
    if (auto* event = std::get_if<ConnectionEvent>(&output)) {
      if (run.events.empty()) run.events.reserve(std::min(outputs.size(), kMaxDispatchEvents));
      run.bytes += memory_size(*event);
      run.events.push_back(std::move(*event));
      if (run.full() && !co_await hand_over(handle, target, run)) co_return false;
      continue;
    }
    if (!co_await hand_over(handle, target, run) || handle.closed_locally()) co_return false;
    if (co_await write_or_pause(handle, output)) continue;
    if (std::holds_alternative<SetGmcpActive>(output)) {
      handle.set_gmcp_active();
    } else if (std::holds_alternative<SetMxpNegotiated>(output)) {
      handle.set_mxp_negotiated();
    } else if (std::holds_alternative<StartGmcpRegistration>(output)) {
      asio::co_spawn(co_await asio::this_coro::executor, register_after_offer(handle), asio::detached);
    }
  }
  co_return co_await hand_over(handle, target, run);
}

// Sleeps a tick, or less when bytes arrive (or the server closes) meanwhile; true
// when the whole tick passed. Both waits complete on `strand`, so the one that
// loses is cancelled from there.
asio::awaitable<bool> tick_or_arrival(const ConnectionHandle& handle, WakeSignal& arrival,
                                      const asio::strand<asio::any_io_executor>& strand) {
  auto [order, sleep_error, receive_error] =
      co_await asio::experimental::make_parallel_group(
          handle.clock()->sleep(strand, kProcessorTick, asio::deferred),
          arrival.async_receive(asio::bind_executor(strand, asio::deferred)))
          .async_wait(asio::experimental::wait_for_one(), asio::bind_executor(strand, asio::use_awaitable));
  co_return order[0] == 0;
}

}  // namespace

asio::awaitable<void> stream_processor_task(ConnectionHandle handle, std::shared_ptr<EventTarget> target) {
  const auto ex = co_await asio::this_coro::executor;
  const auto arrival = std::make_shared<WakeSignal>(ex, 1);
  const auto strand = asio::make_strand(ex);
  StreamProcessor processor;
  std::string bytes;
  bool streaming = false;  // the last tick took bytes
  for (;;) {
    bool whole_tick = true;
    if (!streaming) {
      co_await handle.clock()->sleep(ex, kProcessorTick, asio::as_tuple(asio::use_awaitable));
    } else if (handle.expect_input(arrival)) {
      // While bytes stream in, the next tick starts as soon as more arrive.
      whole_tick = co_await tick_or_arrival(handle, *arrival, strand);
    } else {
      co_await asio::defer(ex, asio::use_awaitable);
    }
    if (handle.closed_locally()) co_return;
    std::vector<ProcessorOutput> outputs;
    const InputState input = handle.take_input(bytes);
    switch (input) {
      case InputState::bytes:
        outputs = processor.feed(bytes);
        if (bytes.capacity() > kKeptTickCapacity) bytes = std::string();
        break;
      case InputState::empty_open:
        // A quiet tick (the prompt check) is a whole one.
        if (!whole_tick) continue;
        outputs = processor.tick();
        break;
      case InputState::empty_closed:
        outputs = processor.finish();
        break;
    }
    if (!co_await run_outputs(handle, outputs, *target)) co_return;
    if (input == InputState::empty_closed) co_return;
    streaming = input == InputState::bytes;
  }
}

asio::awaitable<void> send_gmcp_registration(ConnectionHandle handle) {
  std::vector<ProcessorOutput> outputs;
  append_gmcp_registration(outputs);
  for (ProcessorOutput& output : outputs) co_await write_or_pause(handle, output);
}

asio::awaitable<void> gmcp_fallback_task(ConnectionHandle handle) {
  const auto ex = co_await asio::this_coro::executor;
  co_await handle.clock()->sleep(ex, kGmcpFallbackDelay, asio::as_tuple(asio::use_awaitable));
  if (handle.gmcp_active() || handle.closed_locally()) co_return;
  co_await send_gmcp_registration(handle);
}

}  // namespace korvath::telnet
