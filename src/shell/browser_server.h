// Browser mode: the page over HTTP and the bridge over a WebSocket, bound to 127.0.0.1
// only. A random token per launch is part of the address; the first request carrying it
// receives an HttpOnly, SameSite=Strict cookie that every later request and the bridge
// upgrade must present, together with a loopback Host (and, for the upgrade, a
// loopback Origin). Everything runs on the thread that runs the io_context, which is
// where calls reach the dispatcher.
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/bridge_message.h"
#include "shell/browser_hub.h"

namespace korvath::shell {

class BrowserServer {
 public:
  // Binds 127.0.0.1:port (0: any free port) and starts accepting on `io`.
  static Result<std::unique_ptr<BrowserServer>> start(boost::asio::io_context& io,
                                                      unsigned short port,
                                                      std::shared_ptr<BrowserHub> hub,
                                                      CallHandler handler);

  unsigned short port() const;
  // "http://127.0.0.1:PORT/?token=TOKEN"
  std::string address() const;

  struct State;

 private:
  explicit BrowserServer(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace korvath::shell
