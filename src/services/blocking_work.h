// Runs a blocking call (a network request, a large unpack) on a thread of its own so that the runtime's
// workers stay free; the awaiting task checks for the answer on short timer
// waits. The thread keeps only what it was given, so a task dropped at shutdown
// leaves nothing dangling behind it.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "base/result.h"

namespace korvath {

template <class T>
boost::asio::awaitable<Result<T>> run_blocking(std::function<Result<T>()> work) {
  std::promise<Result<T>> promise;
  std::future<Result<T>> answer = promise.get_future();
  try {
    std::thread([work = std::move(work), promise = std::move(promise)]() mutable {
      try {
        promise.set_value(work());
      } catch (const std::exception& e) {
        promise.set_value(make_error(e.what()));
      }
    }).detach();
  } catch (const std::exception& e) {
    co_return make_error(e.what());
  }
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  std::chrono::milliseconds wait{1};
  while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    timer.expires_after(wait);
    co_await timer.async_wait(boost::asio::use_awaitable);
    wait = std::min(wait * 2, std::chrono::milliseconds(25));
  }
  co_return answer.get();
}

}  // namespace korvath
