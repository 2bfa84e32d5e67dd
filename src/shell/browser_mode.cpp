#include "shell/browser_mode.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <iostream>
#include <memory>

#include "app/setup.h"
#include "shell/browser_hub.h"
#include "shell/browser_server.h"
#include "shell/desktop_services.h"

namespace korvath::shell {

int run_browser(const AppContext&, const Options& options, std::vector<std::string> argv) {
  boost::asio::io_context io(1);
  auto hub = std::make_shared<BrowserHub>();
  AppHandle handle{hub, std::make_shared<BrowserDialogs>(hub), std::make_shared<XdgPaths>(),
                   std::make_shared<XdgUrlOpener>(), std::make_shared<ExecRestarter>(std::move(argv))};
  std::unique_ptr<App> app = setup_app(std::move(handle));
  std::unique_ptr<Dispatcher> dispatcher = make_dispatcher(*app);

  auto server = BrowserServer::start(io, options.port, hub, [&dispatcher](CommandCall call) {
    return dispatcher->dispatch(std::move(call));
  });
  if (!server.ok()) {
    std::cerr << "[shell] " << server.error() << std::endl;
    return 1;
  }
  std::cout << (*server)->address() << std::endl;

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
  io.run();
  return 0;
}

}  // namespace korvath::shell
