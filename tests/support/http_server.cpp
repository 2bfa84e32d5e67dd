// Boost.Beast implementation of the loopback test server: one io_context on a
// dedicated thread, one coroutine per connection, keep-alive honoured.
#include "support/http_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <thread>

namespace korvath::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// The acceptor is built on io, so io must stay declared before it: members are built in this order
// and destroyed in reverse.
struct HttpServer::Impl {
  Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  unsigned short port = 0;
  std::thread thread;
  bool stopped = false;

  asio::awaitable<void> serve(tcp::socket socket) {
    // Lives outside the loop because a read may take in bytes past the end of one request; they
    // wait here as the start of the next.
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      // as_tuple hands the error back as a value, so a client that closes its connection ends this
      // coroutine without an exception.
      auto [read_error, read_bytes] =
          co_await http::async_read(socket, buffer, req, asio::as_tuple(asio::use_awaitable));
      if (read_error) co_return;
      Request request;
      request.method = std::string(req.method_string());
      request.target = std::string(req.target());
      for (const auto& field : req) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        request.headers[name] = std::string(field.value());
      }
      request.body = req.body();
      // Runs on the single io thread, so while the handler blocks, no other connection is accepted
      // or served.
      Response response = handler(request);
      http::response<http::string_body> res{static_cast<http::status>(response.status),
                                            req.version()};
      res.set(http::field::content_type, response.content_type);
      // set() replaces a field of the same name: a Content-Type among the extra headers wins over
      // content_type.
      for (const auto& [name, value] : response.headers) res.set(name, value);
      res.keep_alive(req.keep_alive());
      res.body() = std::move(response.body);
      // Takes Content-Length from the body, so it must come after the body is filled; a client on
      // a kept-alive connection needs it to see where the answer ends.
      res.prepare_payload();
      auto [write_error, write_bytes] =
          co_await http::async_write(socket, res, asio::as_tuple(asio::use_awaitable));
      if (write_error || !res.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (error) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

HttpServer::HttpServer(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Binding to port 0 lets the system choose, so the real number is known only after bind().
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts, because run() returns at once when the io_context has no
  // work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

HttpServer::~HttpServer() { stop(); }

unsigned short HttpServer::port() const { return impl_->port; }

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

// The order matters: io.stop() makes run() return, the join waits for that, and only then is the
// acceptor closed, when the io thread can no longer be using it. The handler must not call this,
// as it runs on the thread being joined.
void HttpServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

}  // namespace korvath::test
