// The back end as the end-to-end benchmarks drive it: a runtime of four threads,
// the shared state, and the connection, input, plugin and data transfer commands,
// with every event going to the benchmark's sink. Calls block the benchmark's
// thread until done.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/runtime.h"
#include "telnet/connection.h"
#include "trigger/trigger.h"

namespace korvath::bench {

class BenchApp {
 public:
  explicit BenchApp(std::shared_ptr<EventSink> sink);

  // Runs a command as the page would; the future holds its error text, empty on success.
  std::future<std::string> call(std::string name, std::string args_json);
  void set_triggers(std::vector<Trigger> triggers);
  void set_data_dir(std::filesystem::path data_dir);
  std::optional<telnet::ConnectionHandle> connection();
  // Writes one line to the open connection.
  void send_line(std::string text);

 private:
  Runtime runtime_{4};
  std::shared_ptr<SharedState> state_;
  CommandEnv env_;
  CommandRegistry registry_;
};

}  // namespace korvath::bench
