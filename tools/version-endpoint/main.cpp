// version-endpoint: a stand-in for the version-check endpoint on 127.0.0.1, for
// development runs (scripts/run). Every version is accepted and no update is
// announced. Usage: version-endpoint --port N (0 picks a free port); the port is
// printed on the first line of standard output. Runs until SIGINT or SIGTERM.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string_view>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
// Answers HTTP requests on the loopback address with a fixed JSON reply for one path and an error
// status for the rest. The main function binds the port, prints it and runs a single-threaded
// event loop, in which accept_loop starts one serve coroutine per connection. That coroutine
// repeats read, answer and write until the connection ends. Connections share no state. Socket
// errors arrive as tuple values through this token, so the coroutines test them instead of
// catching exceptions.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view kPath = "/version-check-desktop.php";
constexpr std::string_view kReply = R"({"valid":true,"update_available":false})";

http::response<http::string_body> answer(const http::request<http::string_body>& request) {
  std::string_view target = request.target();
  // Without a "?" find returns npos and substr keeps the whole target, so a query string never
  // affects the match.
  std::string_view path = target.substr(0, target.find('?'));
  http::response<http::string_body> response;
  response.version(request.version());
  // The version is set first because it decides how keep-alive is expressed: it is the default in
  // HTTP/1.1 but must be announced in 1.0.
  response.keep_alive(request.keep_alive());
  if (path != kPath) {
    response.result(http::status::not_found);
    response.set(http::field::content_type, "text/plain");
    response.body() = "not found\n";
  } else if (request.method() != http::verb::get) {
    response.result(http::status::method_not_allowed);
    response.set(http::field::allow, "GET");
    response.set(http::field::content_type, "text/plain");
    response.body() = "method not allowed\n";
  } else {
    response.result(http::status::ok);
    response.set(http::field::content_type, "application/json");
    response.body() = std::string(kReply);
  }
  // Must follow the body assignment, since it derives Content-Length from the body; a client on a
  // kept-alive connection needs that to find the end of the reply.
  response.prepare_payload();
  return response;
}

asio::awaitable<void> serve(tcp::socket socket) {
  // Lives outside the loop because a read may take in bytes of the next request, which the next
  // round then parses. The parser is new each round, as it handles one message only.
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024);
    auto [read_error, read_bytes] = co_await http::async_read(socket, buffer, parser, use_tuple);
    // Covers an orderly close by the client as well as a body over 64 KiB. Returning destroys the
    // socket, which closes the connection.
    if (read_error) co_return;
    http::response<http::string_body> response = answer(parser.get());
    auto [write_error, write_bytes] = co_await http::async_write(socket, response, use_tuple);
    if (write_error || !response.keep_alive()) co_return;
  }
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(use_tuple);
    if (error == asio::error::operation_aborted) co_return;
    if (error) continue;
    // Detached, so accepting goes on while this connection is served.
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket)), asio::detached);
  }
}

int usage() {
  std::cerr << "usage: version-endpoint --port N   (0 picks a free port)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--port") != 0) return usage();
  std::string_view port_text = argv[2];
  unsigned short port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end check rejects trailing text such as "80x"; 70000 fails through ec because it exceeds
  // an unsigned short.
  if (ec != std::errc() || end != port_text.data() + port_text.size()) return usage();

  try {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The acceptor already listens here, so a reader may connect as soon as it sees the port. For
    // port 0 this is the number the system picked, and endl flushes it through a pipe at once.
    std::cout << acceptor.local_endpoint().port() << std::endl;

    asio::signal_set signals(io, SIGINT, SIGTERM);
    // Stopping makes run return without waiting for open connections; main then exits with 0.
    signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
    asio::co_spawn(io, accept_loop(acceptor), asio::detached);
    io.run();
  } catch (const std::exception& e) {
    std::cerr << "[version-endpoint] " << e.what() << "\n";
    return 1;
  }
  return 0;
}
