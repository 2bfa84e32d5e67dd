// Server: the sample game's listener on 127.0.0.1, the shared world, the list of
// sessions in play, when each name last logged in, and the optional record of every
// byte the clients sent.
// Everything runs on the one thread that runs the io_context.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "telnet.h"
#include "world.h"

namespace korvath::sample_game {

class Session;

struct ServerOptions {
  unsigned short port = 0;  // 0: any free port
  std::string record_path;  // empty: no record
  bool offer_gmcp = true;
  bool offer_markup = true;
  std::uint8_t markup_verb = telnet::kWill;  // the offer: IAC WILL 91, or IAC DO 91
};

// One line on standard error, tagged "[sample-game]".
void log_line(std::string_view text);

class Server {
 public:
  // Binds and listens; throws boost::system::system_error when it cannot.
  Server(boost::asio::io_context& io, ServerOptions options);

  unsigned short port() const;
  const ServerOptions& options() const { return options_; }
  World& world() { return world_; }

  // Starts accepting clients.
  void start();
  // Appends bytes received from a client to the record file, when there is one.
  void record(std::string_view bytes);

  void join(Session& session);
  void leave(Session& session);
  // Calls visit for every session in play, in the order they joined, except `skip`.
  void for_each_player(const Session* skip, const std::function<void(Session&)>& visit);
  // The session in play under that name (letter case ignored), if any.
  Session* player_named(std::string_view name);
  // Records a login under that name now and answers the previous one as
  // "Tue Mar  4 10:22:03 2025 from 127.0.0.1", or "never".
  std::string record_login(std::string_view name, std::string_view address);

 private:
  boost::asio::awaitable<void> accept_loop();

  boost::asio::io_context& io_;
  ServerOptions options_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::ofstream record_;
  World world_;
  std::vector<Session*> players_;
  std::map<std::string, std::string> last_logins_;  // by lower-case name
  int next_id_ = 1;
};

}  // namespace korvath::sample_game
