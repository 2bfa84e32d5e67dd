// Listener, session list and byte record of the sample game.
#include "server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>

#include "session.h"
#include "text.h"

namespace korvath::sample_game {

namespace asio = boost::asio;
using asio::ip::tcp;

void log_line(std::string_view text) { std::cerr << "[sample-game] " << text << std::endl; }

Server::Server(asio::io_context& io, ServerOptions options)
    : io_(io), options_(std::move(options)), acceptor_(io) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options_.port);
  acceptor_.open(endpoint.protocol());
  // This must come after open and before bind to take effect; it lets a restarted server take the
  // port again while old connections linger in TIME_WAIT.
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  if (!options_.record_path.empty()) {
    record_.open(options_.record_path, std::ios::binary | std::ios::app);
    // A failed open is only reported: the stream stays closed, so record() returns at once and the
    // game runs without a record.
    if (!record_) log_line("cannot open the record file " + options_.record_path);
  }
}

// Asks the socket rather than options_, so a configured port of 0 gives the number the system
// picked.
unsigned short Server::port() const { return acceptor_.local_endpoint().port(); }

void Server::start() { asio::co_spawn(io_, accept_loop(), asio::detached); }

asio::awaitable<void> Server::accept_loop() {
  for (;;) {
    auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) {
      if (error == asio::error::operation_aborted) co_return;
      // Out of descriptors and the like: pause rather than spin.
      log_line("accept failed: " + error.message());
      asio::steady_timer pause(io_, std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    // No pointer is kept here: the coroutines that start() spawns hold the session alive, and
    // players_ gets it only once it joins.
    std::make_shared<Session>(*this, std::move(socket), next_id_++)->start();
  }
}

void Server::record(std::string_view bytes) {
  if (!record_.is_open()) return;
  record_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  record_.flush();
}

void Server::join(Session& session) { players_.push_back(&session); }

void Server::leave(Session& session) {
  players_.erase(std::remove(players_.begin(), players_.end(), &session), players_.end());
}

void Server::for_each_player(const Session* skip, const std::function<void(Session&)>& visit) {
  // Walks a copy, so a visit that ends in join() or leave() can change players_ without
  // invalidating this loop.
  const std::vector<Session*> players = players_;
  for (Session* player : players) {
    if (player != skip) visit(*player);
  }
}

Session* Server::player_named(std::string_view name) {
  const std::string wanted = lower_case(name);
  for (Session* player : players_) {
    if (lower_case(player->name()) == wanted) return player;
  }
  return nullptr;
}

std::string Server::record_login(std::string_view name, std::string_view address) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[64];
  std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &local);
  std::string& last = last_logins_[lower_case(name)];
  // The lookup above creates an empty entry for a new name, which reads as "never"; the copy must
  // be taken before the entry is overwritten through the reference.
  std::string previous = last.empty() ? "never" : last;
  last = std::string(when) + " from " + std::string(address);
  return previous;
}

}  // namespace korvath::sample_game
