#include "app/session_log_commands.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/app_state.h"
#include "base/clock.h"
#include "json/writer.h"
#include "services/log_library.h"
#include "services/log_text_filter.h"
#include "services/session_log.h"

namespace korvath {

namespace {

namespace fs = std::filesystem;
using boost::asio::awaitable;

std::time_t now_seconds(const CommandEnv& env) {
  if (env.clock) return static_cast<std::time_t>(env.clock->unix_ms() / 1000);
  return std::time(nullptr);
}

std::optional<fs::path> home_dir(const CommandEnv& env) {
  return env.app.paths ? env.app.paths->home_dir() : std::nullopt;
}

// Takes the open log out of the state; an HTML log gets its footer first.
Status close_open_log(AppState& state) {
  std::optional<SessionLogFile> file = std::exchange(state.open_log_file, std::nullopt);
  if (!file || state.open_log_format != "html") return {};
  return file->write(kHtmlLogFooter);
}

awaitable<Reply> log_start(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string file_name, args.text("filename"));
  KORVATH_CO_TRY(std::string format, args.text("format"));
  KORVATH_CO_TRY(std::string folder, args.text("folder"));
  KORVATH_CO_TRY(std::string character, args.text("character"));
  KORVATH_CO_CHECK(check_log_file_name(file_name, format));
  KORVATH_CO_TRY(fs::path folder_path, resolve_log_folder(folder, home_dir(env)));

  StateLock state = co_await env.state->lock();
  // A failed footer does not stop the new start.
  (void)close_open_log(*state);
  KORVATH_CO_TRY(SessionLogFile file, create_session_log(folder_path, file_name, format, character,
                                                         now_seconds(env)));
  std::string path = file.path().string();
  state->open_log_format = std::move(format);
  state->open_log_file = std::move(file);
  co_return json::quote(path);
}

awaitable<Reply> log_append(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string text, args.text("text"));
  StateLock state = co_await env.state->lock();
  if (!state->open_log_file) co_return std::string(kNullReply);
  // Only an ANSI log keeps colour sequences; no log keeps any other control.
  text = filter_log_text(text, state->open_log_format == "ansi");
  if (Status written = state->open_log_file->write(text); !written.ok()) {
    co_return make_error("Failed to write to log: " + written.error());
  }
  if (Status written = state->open_log_file->write("\n"); !written.ok()) {
    co_return make_error("Failed to write newline: " + written.error());
  }
  co_return std::string(kNullReply);
}

// The path of the open log, or null: a page that starts while a log is open carries it on.
awaitable<Reply> get_open_log(CommandEnv env, Args) {
  StateLock state = co_await env.state->lock();
  if (!state->open_log_file) co_return std::string(kNullReply);
  co_return json::quote(state->open_log_file->path().string());
}

awaitable<Reply> log_stop(CommandEnv env, Args) {
  StateLock state = co_await env.state->lock();
  if (Status closed = close_open_log(*state); !closed.ok()) {
    co_return make_error("Failed to write HTML closing: " + closed.error());
  }
  co_return std::string(kNullReply);
}

// The folder picker as an awaitable; its answer may come on any thread and is
// handed back to the awaiting task's executor.
awaitable<std::optional<std::string>> ask_for_folder(DialogService& dialogs) {
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::optional<std::string>)>(
      [&dialogs](auto handler) {
        using Handler = decltype(handler);
        auto shared = std::make_shared<Handler>(std::move(handler));
        dialogs.pick_folder("", [shared](std::optional<std::string> folder) {
          auto executor = boost::asio::get_associated_executor(*shared);
          boost::asio::post(executor, [shared, folder = std::move(folder)]() mutable {
            std::move (*shared)(std::move(folder));
          });
        });
      },
      boost::asio::use_awaitable);
}

awaitable<Reply> pick_log_folder(CommandEnv env, Args) {
  std::optional<std::string> folder = co_await ask_for_folder(*env.app.dialogs);
  if (!folder) co_return std::string(kNullReply);
  // Stored as the folder it names, so the setting means the same to every reader.
  KORVATH_CO_TRY(fs::path path, resolve_log_folder(*folder, home_dir(env)));
  co_return json::quote(path.string());
}

// The folder a log folder text names, resolved as the writer resolves it, so the logs it
// wrote are the ones listed, read and deleted; "" (no folder set) stays "".
Result<std::string> log_folder_path(std::string_view folder, const CommandEnv& env) {
  if (folder.empty()) return std::string();
  KORVATH_TRY(fs::path path, resolve_log_folder(folder, home_dir(env)));
  return path.string();
}

awaitable<Reply> list_log_files_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string folder, args.text("folder"));
  KORVATH_CO_TRY(std::string folder_path, log_folder_path(folder, env));
  KORVATH_CO_TRY(std::vector<LogFileEntry> entries, list_log_files(folder_path));
  co_return log_entries_to_json(entries);
}

awaitable<Result<std::string>> log_folder_setting(CommandEnv& env) {
  std::string folder;
  {
    StateLock state = co_await env.state->lock();
    folder = state->app_settings.log_folder.value_or("");
  }
  co_return log_folder_path(folder, env);
}

// The whole file as a JSON string; with `end` or `max_bytes`, one bounded part of it
// as an object, so a large log is read a part at a time.
awaitable<Reply> read_log_file_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string path, args.text("path"));
  KORVATH_CO_TRY(std::optional<uint64_t> end, args.optional_u64("end"));
  KORVATH_CO_TRY(std::optional<uint64_t> max_bytes, args.optional_u64("max_bytes"));
  KORVATH_CO_TRY(std::string log_folder, co_await log_folder_setting(env));
  if (!end && !max_bytes) {
    KORVATH_CO_TRY(std::string text, read_log_file(log_folder, path));
    co_return json::quote(text);
  }
  KORVATH_CO_TRY(LogFilePart part, read_log_file_part(log_folder, path, end, max_bytes.value_or(kMaxLogPartBytes)));
  co_return log_file_part_to_json(part);
}

awaitable<Reply> delete_log_file_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string path, args.text("path"));
  KORVATH_CO_TRY(std::string log_folder, co_await log_folder_setting(env));
  KORVATH_CO_CHECK(delete_log_file(log_folder, path));
  co_return std::string(kNullReply);
}

}  // namespace

void add_session_log_commands(CommandRegistry& registry) {
  registry.add_task("log_start", log_start);
  registry.add_task("log_append", log_append);
  registry.add_task("log_stop", log_stop);
  registry.add_task("get_open_log", get_open_log);
  registry.add_task("pick_log_folder", pick_log_folder);
  registry.add_task("list_log_files", list_log_files_command);
  registry.add_task("read_log_file", read_log_file_command);
  registry.add_task("delete_log_file", delete_log_file_command);
}

}  // namespace korvath
