#include "app/runtime.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace korvath {

Runtime::Runtime(unsigned threads) : work_(boost::asio::make_work_guard(io_)) {
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      // A handler that throws (a descriptor table that is full, say) fails its own task
      // and must not end the program: the worker reports it and goes on serving.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& e) {
          std::cerr << "[runtime] " << e.what() << std::endl;
        }
      }
    });
  }
}

Runtime::~Runtime() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
}

void Runtime::spawn(boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(io_, std::move(task), [](std::exception_ptr) {});
}

}  // namespace korvath
