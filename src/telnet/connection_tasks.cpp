#include "telnet/connection_tasks.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/detached.hpp>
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
                                  const EventDispatch& dispatch) {
  std::vector<ConnectionEvent> events;
  auto flush = [&] {
    if (events.empty()) return true;
    return handle.run_if_open([&] { dispatch(std::exchange(events, {})); });
  };
  for (ProcessorOutput& output : outputs) {
    if (auto* event = std::get_if<ConnectionEvent>(&output)) {
      events.push_back(std::move(*event));
      continue;
    }
    if (!flush() || handle.closed_locally()) co_return false;
    if (co_await write_or_pause(handle, output)) continue;
    if (std::holds_alternative<SetGmcpActive>(output)) {
      handle.set_gmcp_active();
    } else if (std::holds_alternative<SetMxpNegotiated>(output)) {
      handle.set_mxp_negotiated();
    } else if (std::holds_alternative<StartGmcpRegistration>(output)) {
      asio::co_spawn(co_await asio::this_coro::executor, register_after_offer(handle), asio::detached);
    }
  }
  co_return flush();
}

}  // namespace

asio::awaitable<void> stream_processor_task(ConnectionHandle handle, EventDispatch dispatch, InputHold hold) {
  const auto ex = co_await asio::this_coro::executor;
  StreamProcessor processor;
  std::string bytes;
  bool more_waiting = false;
  for (;;) {
    if (more_waiting) {
      co_await asio::defer(ex, asio::use_awaitable);
    } else {
      co_await handle.clock()->sleep(ex, kProcessorTick, asio::as_tuple(asio::use_awaitable));
    }
    more_waiting = false;
    if (handle.closed_locally()) co_return;
    if (hold && hold()) continue;
    std::vector<ProcessorOutput> outputs;
    const InputState input = handle.take_input(bytes);
    switch (input) {
      case InputState::bytes:
        outputs = processor.feed(bytes);
        if (bytes.capacity() > kKeptTickCapacity) bytes = std::string();
        break;
      case InputState::empty_open:
        outputs = processor.tick();
        break;
      case InputState::empty_closed:
        outputs = processor.finish();
        break;
    }
    if (!co_await run_outputs(handle, outputs, dispatch)) co_return;
    if (input == InputState::empty_closed) co_return;
    more_waiting = input == InputState::bytes && handle.input_size() > 0;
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
