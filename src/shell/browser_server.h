// Browser mode: the page over HTTP and the bridge over a WebSocket, bound to 127.0.0.1
// only, with a loopback Host on every request and a matching Origin on the bridge.
// Every printed address carries a one-time token: its first use serves the page with a
// new session secret, which the page keeps in its tab's session storage, and an
// HttpOnly, SameSite=Strict cookie. The cookie fetches page files; the bridge opens only
// for a first message naming a session secret, since a browser sends cookies to every
// port of the host. Connections that have shown none of these are few and must send
// their request within seconds, so idle sockets cannot use up the descriptor table; at
// the limit of open connections the oldest idle keep-alive one is closed to make room.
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

// How many page connections may be open at once, and how many of them before they
// have shown a token, the cookie or a session secret.
struct ConnectionLimits {
  std::size_t total = 128;
  std::size_t unauthenticated = 32;
};

// A quarter of the open-file limit `max_files` (at most 128, at least 8), a quarter of
// that for unauthenticated ones (at least 2): the rest stays for the game, logs and files.
ConnectionLimits connection_limits_for(std::size_t max_files);
// The limits for this process's open-file limit.
ConnectionLimits process_connection_limits();

// How long a new connection may take to send its request (and a new bridge its session
// secret).
inline constexpr std::chrono::seconds kUnauthenticatedDeadline{5};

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
