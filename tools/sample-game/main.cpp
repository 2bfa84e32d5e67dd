// sample-game: a small telnet game server on 127.0.0.1 for tests, benchmarks and
// demos. Prints "port N" as its first line, then serves until SIGINT or SIGTERM.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>
#include <charconv>
#include <csignal>
#include <iostream>
#include <string>
#include <string_view>

#include "server.h"
#include "telnet.h"

namespace {

constexpr std::string_view kUsage =
    "usage: sample-game [--port N] [--record FILE] [--no-gmcp] [--no-markup] [--markup-do]\n"
    "  --port N       listen on 127.0.0.1:N (0, the default, picks a free port)\n"
    "  --record FILE  append every byte received from clients to FILE\n"
    "  --no-gmcp      do not offer GMCP\n"
    "  --no-markup    do not offer markup (option 91)\n"
    "  --markup-do    offer markup as IAC DO 91 instead of IAC WILL 91\n";

// The type of `port` sets the range, so a number too large for it is refused. The whole text must
// be digits; `80x` stores 80 but still returns false.
bool parse_port(std::string_view text, unsigned short& port) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  using korvath::sample_game::log_line;
  korvath::sample_game::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    // A missing or malformed value makes this condition false, and the argument then falls through
    // to the usage text and exit code 2.
    if (arg == "--port" && has_value && parse_port(argv[i + 1], options.port)) {
      ++i;
    } else if (arg == "--record" && has_value) {
      options.record_path = argv[++i];
    } else if (arg == "--no-gmcp") {
      options.offer_gmcp = false;
    } else if (arg == "--no-markup") {
      options.offer_markup = false;
    } else if (arg == "--markup-do") {
      options.markup_verb = korvath::sample_game::telnet::kDo;
    } else {
      std::cerr << kUsage;
      return arg == "--help" ? 0 : 2;
    }
  }

  boost::asio::io_context io;
  try {
    korvath::sample_game::Server server(io, options);
    // Asks the server for the port, because the option may be 0 for a free one. endl flushes, so
    // that a program reading this through a pipe gets it before run() blocks.
    std::cout << "port " << server.port() << std::endl;
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // stop() makes run() return without waiting for open sessions, and the program ends with 0.
    signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
    server.start();
    io.run();
  } catch (const boost::system::system_error& error) {
    log_line("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
             error.code().message());
    return 1;
  }
  return 0;
}
