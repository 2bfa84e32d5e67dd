// The application handle: what the back end may ask of the desktop shell and the
// operating system around it (events to the page, dialogs, named folders, the
// environment, opening addresses, restarting). korvath_core reaches them only
// through these interfaces; the shell (window or browser mode) implements them
// and tests inject fakes. All members are safe to call from any thread unless a
// comment says otherwise.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/page_events.h"

namespace korvath {

// Emits a named event with a JSON payload (already encoded, compact) to the page.
// Events leave in the order emit() is called.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view name, std::string payload_json) = 0;
  // A received line's "mud-output": the sink asks for the form it needs.
  virtual void emit_line(const ReceivedLine& line) { emit(kMudOutputEvent, line.payload_json()); }
  // A GMCP message's "mud-output", {"type":"gmcp","module":M,"data":D}, with its package.
  virtual void emit_gmcp([[maybe_unused]] std::string_view module, std::string payload_json) {
    emit(kMudOutputEvent, std::move(payload_json));
  }
  // Bytes emitted but not yet handed to the page (to the slowest page when there are
  // several). The connection stops reading while this is above kMaxEventBacklog.
  virtual std::size_t backlog_bytes() const { return 0; }
};

// A page that falls this far behind a flood holds the connection's reading, so the
// server is slowed by TCP instead of the events piling up in memory.
inline constexpr std::size_t kMaxEventBacklog = std::size_t{8} << 20;

enum class MessageKind { Info, Warning, Error };

// Native dialogs. message() blocks the calling thread until closed; it is used
// before the page exists (the version gate), on the main thread.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void message(std::string_view title, std::string_view text, MessageKind kind,
                       std::string_view button_label) = 0;
  // Asks the player for a folder; `done` receives the chosen path or nullopt when
  // cancelled. May be called from any thread; `done` runs on an unspecified thread.
  virtual void pick_folder(std::string_view title,
                           std::function<void(std::optional<std::string>)> done) = 0;
};

// The shell's named folders. Each answers nullopt when it cannot be resolved.
class PathResolver {
 public:
  virtual ~PathResolver() = default;
  virtual std::optional<std::filesystem::path> app_data_dir() const = 0;   // roaming data + identifier
  virtual std::optional<std::filesystem::path> app_config_dir() const = 0; // configuration + identifier
  virtual std::optional<std::filesystem::path> app_local_data_dir() const = 0;
  virtual std::optional<std::filesystem::path> app_cache_dir() const = 0;
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;   // the executable's folder
  virtual std::optional<std::filesystem::path> home_dir() const = 0;       // the user's home folder
  // The source folder of a build made from the source tree (the change log,
  // built-in plugins and map data are found beside it); none for installed builds.
  virtual std::optional<std::filesystem::path> dev_dir() const = 0;
};

// The process's environment variables (the configuration that may replace
// compiled-in addresses).
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; nullopt when it is not set.
  virtual std::optional<std::string> variable(std::string_view name) const = 0;
};

// Hands an address to the system's default handler. The caller checks the scheme.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Status open(std::string_view url) = 0;
};

// Ends the process and starts the program again; never returns.
class Restarter {
 public:
  virtual ~Restarter() = default;
  [[noreturn]] virtual void restart() = 0;
};

// Everything a command or task may reach of the shell. Cheap to copy.
struct AppHandle {
  std::shared_ptr<EventSink> events;
  std::shared_ptr<DialogService> dialogs;
  std::shared_ptr<PathResolver> paths;
  std::shared_ptr<UrlOpener> urls;
  std::shared_ptr<Restarter> restarter;
  std::shared_ptr<Environment> environment;

  void emit(std::string_view name, std::string payload_json) const {
    events->emit(name, std::move(payload_json));
  }
  // The variable from the environment; none when the handle has no environment.
  std::optional<std::string> variable(std::string_view name) const {
    return environment ? environment->variable(name) : std::nullopt;
  }
};

}  // namespace korvath
