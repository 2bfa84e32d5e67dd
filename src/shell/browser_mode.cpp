/*
 * Wires the program together for browser mode and runs its event loop until a signal ends it. One
 * hub is shared by the application's handle, the dialogs and the server, so what the application
 * emits reaches the pages the server attaches. Page commands travel the other way, from the server
 * through the dispatcher.
 */
#include "shell/browser_mode.h"

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/setup.h"
#include "shell/browser_hub.h"
#include "shell/browser_server.h"
#include "shell/desktop_services.h"

namespace korvath::shell {
namespace {

void print_fresh_address(BrowserServer& server) {
  auto address = server.fresh_address();
  if (address.ok()) std::cout << *address << std::endl;
  else std::cerr << "[shell] no fresh address: " << address.error() << std::endl;
}

// Every SIGUSR1 prints another one-time address, for a further tab or browser.
void print_address_on_request(boost::asio::signal_set& requests, BrowserServer& server) {
  // A wait covers one signal only, so the handler arms the next one itself; an error, such as
  // cancellation, ends the chain. Both references must outlive the pending wait.
  requests.async_wait([&requests, &server](const boost::system::error_code& error, int) {
    if (error) return;
    print_fresh_address(server);
    print_address_on_request(requests, server);
  });
}

}  // namespace

int run_browser(const AppContext&, const Options& options, std::vector<std::string> argv) {
  boost::asio::io_context io(1);
  auto hub = std::make_shared<BrowserHub>();
  auto environment = std::make_shared<ProcessEnvironment>();
  AppHandle handle{hub,
                   std::make_shared<BrowserDialogs>(hub),
                   std::make_shared<XdgPaths>(environment),
                   std::make_shared<XdgUrlOpener>(),
                   std::make_shared<ExecRestarter>(std::move(argv)),
                   environment};
  std::unique_ptr<App> app = setup_app(std::move(handle));
  std::unique_ptr<Dispatcher> dispatcher = make_dispatcher(*app);

  // Captures the dispatcher by reference: calls arrive while io.run() below is running, when this
  // frame still holds it.
  auto server = BrowserServer::start(io, options.port, hub, [&dispatcher](CommandCall call) {
    return dispatcher->dispatch(std::move(call));
  });
  if (!server.ok()) {
    std::cerr << "[shell] " << server.error() << std::endl;
    return 1;
  }
  // Registered before the hint is printed, since the default action of SIGUSR1 would end the
  // process.
  boost::asio::signal_set requests(io, SIGUSR1);
  print_address_on_request(requests, **server);
  print_fresh_address(**server);
  const std::string hint =
      "[shell] each address opens one tab once; for a fresh one run: kill -USR1 " + std::to_string(getpid()) + "\n";
  std::cerr << hint << std::flush;

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  // The pending wait also keeps io.run() from returning for lack of work.
  signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
  // A failure inside the network layer (out of descriptors, say) ends one connection at
  // most, never the program.
  for (;;) {
    // An exception leaves run() without stopping the context, so the loop can call it again with
    // no restart(); a normal return follows stop() and gives exit code 0.
    try {
      io.run();
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "[shell] " << e.what() << std::endl;
    }
  }
}

}  // namespace korvath::shell
