// Browser mode: the page over HTTP and the bridge over a WebSocket, bound to 127.0.0.1
// only, with a loopback Host on every request and a matching Origin on the bridge.
// Every printed address carries a one-time token: its first use serves the page with a
// new session secret, which the page keeps in its tab's session storage, and an
// HttpOnly, SameSite=Strict cookie. The cookie fetches page files; the bridge opens only
// for a first message naming a session secret, since a browser sends cookies to every
// port of the host. Open connections are capped, so idle sockets cannot use up the
// descriptor table; those that have shown none of these must send their request within
// seconds, within one second beyond their places or their source address's share. A new
// connection is never refused for room that such silent connections hold: with every
// place taken it closes the oldest idle keep-alive connection, else the oldest silent
// one of the source holding the most, so a page reloads however many silent connections
// a local program keeps open.
// Everything runs on the thread that runs the io_context, which is where calls reach
// the dispatcher.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/bridge_message.h"
#include "shell/browser_hub.h"

namespace korvath::shell {

// How many page connections may be open at once, and how many of them, and of those
// from one source address, may take the full deadline to show a token, the cookie or a
// session secret.
struct ConnectionLimits {
  std::size_t total = 128;
  std::size_t unauthenticated = 32;
  std::size_t unauthenticated_per_source = 8;
};

// A quarter of the open-file limit `max_files` (at most 128, at least 8), a quarter of
// that for unauthenticated ones (at least 2) and a quarter of those per source (at least
// 2): the rest stays for the game, logs and files.
ConnectionLimits connection_limits_for(std::size_t max_files);
// The limits for this process's open-file limit.
ConnectionLimits process_connection_limits();

// How long a new connection may take to send its request (and a new bridge its session
// secret), and how long when it came while the places for such connections were all taken.
inline constexpr std::chrono::seconds kUnauthenticatedDeadline{5};
inline constexpr std::chrono::seconds kCrowdedDeadline{1};

class BrowserServer {
 public:
  // Binds 127.0.0.1:port (0: any free port) and starts accepting on `io`.
  static Result<std::unique_ptr<BrowserServer>> start(
      boost::asio::io_context& io, unsigned short port, std::shared_ptr<BrowserHub> hub,
      CallHandler handler, ConnectionLimits limits = process_connection_limits());

  unsigned short port() const;
  // A new address "http://127.0.0.1:PORT/?token=TOKEN" that opens the page once. Only
  // the newest few unused addresses stay valid. On the server's thread only.
  Result<std::string> fresh_address();

  struct State;

 private:
  explicit BrowserServer(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace korvath::shell
