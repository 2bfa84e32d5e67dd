// How long a command the player types waits while long work runs beside it: an
// install of a 2,000-file plugin folder, a settings import of 10,000 entries, a
// reinstall and an uninstall of a 20,000-file plugin, a value stored into a 64 MiB
// store and a zip of a 64 MiB plugin. The command is typed once the work has
// begun; the time is from send_command to its "command-sent" (the line written to
// the sample game's socket). The work's own duration is reported as work_s.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "../stream/game_server.h"
#include "base/zip.h"
#include "bench_app.h"
#include "host/app_handle.h"
#include "json/writer.h"

namespace korvath::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both the command put into the send_command arguments and the payload that SentSink waits for. It
// is pasted into the JSON without escaping, so it must hold no quotes, backslashes or control
// characters.
constexpr std::string_view kTyped = "look";

// Notes when the typed command was written to the game.
class SentSink final : public EventSink {
 public:
  // The payload is compared with the command as a JSON string, so the login lines sent through
  // send_line cannot end the wait.
  void emit(std::string_view name, std::string payload) override {
    if (name != "command-sent" || payload != json::quote(kTyped)) return;
    std::lock_guard guard(m_);
    sent_at_ = Clock::now();
    cv_.notify_all();
  }
  // Must run before each new measurement; otherwise wait_sent would return the time of the
  // previous iteration at once.
  void reset() {
    std::lock_guard guard(m_);
    sent_at_.reset();
  }
  // Returns the time stored by emit, not the time this thread woke up, so a slow wake-up does not
  // count as latency. The predicate also covers a command sent before the wait began. Throws after
  // five minutes without the event.
  Clock::time_point wait_sent() {
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, std::chrono::minutes(5), [this] { return sent_at_.has_value(); })) {
      throw std::runtime_error("the typed command was never sent");
    }
    return *sent_at_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<Clock::time_point> sent_at_;
};

fs::path fresh_folder() {
  // mkdtemp overwrites the six X characters in place, so it needs a mutable string, which then
  // holds the real folder name. The caller removes the folder.
  std::string pattern = (fs::temp_directory_path() / "korvath-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void put_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Polled while the work creates and renames entries, so it uses the error_code overloads: a folder
// that does not exist yet gives false instead of an exception. An empty prefix matches any entry.
bool holds_entry(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

using Prepare = std::function<void(const fs::path& data_dir)>;
using StartWork = std::function<std::future<std::string>(BenchApp&)>;
using Writing = std::function<bool(const fs::path& data_dir)>;

// Runs one benchmark over a single connection. In each iteration `prepare` fills a new data
// folder, `start` begins the work, `writing` is polled until it reports that the work is under
// way, and only then is the command typed. `writing` must become true while the work runs, because
// the polling loop has no time limit.
void typed_during(benchmark::State& state, const StartWork& start, const Writing& writing,
                  const Prepare& prepare = [](const fs::path&) {}) {
  GameServer game;
  auto sink = std::make_shared<SentSink>();
  BenchApp app(sink);
  // The future yields an error text; an empty one means success.
  const std::string failure =
      app.call("connect", R"({"host":"127.0.0.1","port":)" + std::to_string(game.port()) + "}").get();
  if (!failure.empty()) throw std::runtime_error(failure);
  app.send_line("Bench");
  app.send_line("secret");
  double work_seconds = 0;
  for (auto _ : state) {
    const fs::path data_dir = fresh_folder();
    app.set_data_dir(data_dir);
    prepare(data_dir);
    sink->reset();
    // Taken after prepare, so building the plugin folders is not part of work_s.
    const Clock::time_point began = Clock::now();
    std::future<std::string> work = start(app);
    while (!writing(data_dir)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const Clock::time_point typed = Clock::now();
    std::future<std::string> sent = app.call("send_command", R"({"command":")" + std::string(kTyped) + "\"}");
    const Clock::time_point arrived = sink->wait_sent();
    // Only the wait of the typed command becomes the iteration's time; setup, polling and the rest
    // of the work stay out of it.
    state.SetIterationTime(std::chrono::duration<double>(arrived - typed).count());
    // The work must have ended before the data folder is removed below, and its failure would make
    // the measured wait meaningless.
    const std::string work_failure = work.get();
    if (!work_failure.empty()) state.SkipWithError(work_failure.c_str());
    sent.get();
    work_seconds += std::chrono::duration<double>(Clock::now() - began).count();
    fs::remove_all(data_dir);
  }
  // kAvgIterations divides the sum by the iteration count: three iterations that took 6 s in all
  // are reported as 2.
  state.counters["work_s"] = benchmark::Counter(work_seconds, benchmark::Counter::kAvgIterations);
  app.call("disconnect", "{}").get();
}

// The source folder is built once and serves all iterations; the target is new each time, so each
// one is a first install.
void BM_TypedDuringInstall(benchmark::State& state) {
  const fs::path source = fresh_folder();
  put_file(source / "manifest.json", R"({"id":"big","name":"Big","version":"1"})");
  for (int i = 0; i < 2000; ++i) put_file(source / ("part-" + std::to_string(i) + ".js"), std::string(512, 'x'));
  typed_during(
      state,
      [&](BenchApp& app) { return app.call("install_plugin", R"({"sourceDir":)" + json::quote(source.string()) + "}"); },
      [](const fs::path& data_dir) { return holds_entry(data_dir, ".plugin-install.tmp-"); });
  fs::remove_all(source);
}

void BM_TypedDuringImport(benchmark::State& state) {
  const fs::path folder = fresh_folder();
  const fs::path zip = folder / "settings.zip";
  const int fd = ::open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Result<ZipWriter> writer = ZipWriter::to_fd(fd);
  if (!writer.ok()) throw std::runtime_error(writer.error());
  const std::string profile = R"({"name":"imported"})";
  for (int i = 0; i < 10000; ++i) {
    if (!writer->begin_entry("profiles/p" + std::to_string(i) + ".json", profile.size()).ok() ||
        !writer->write_data(profile).ok()) {
      throw std::runtime_error("cannot write the archive");
    }
  }
  // finish has to come before the descriptor is closed, as the writer was given that descriptor to
  // write to.
  if (!writer->finish().ok()) throw std::runtime_error("cannot finish the archive");
  ::close(fd);
  // With the empty prefix, the first entry of any name in the profiles folder counts as the start
  // of the import.
  typed_during(
      state,
      [&](BenchApp& app) { return app.call("import_settings", R"({"zipPath":)" + json::quote(zip.string()) + "}"); },
      [](const fs::path& data_dir) { return holds_entry(data_dir / "profiles", ""); });
  fs::remove_all(folder);
}

// An installed plugin "big" of `files` small files and, when given, one more file
// and a store of `bytes` each.
void put_big_plugin(const fs::path& folder, int files, size_t bytes = 0) {
  put_file(folder / "manifest.json", R"({"id":"big","name":"Big","version":"1"})");
  for (int i = 0; i < files; ++i) put_file(folder / ("part-" + std::to_string(i) + ".js"), std::string(512, 'x'));
  if (bytes == 0) return;
  std::string blob(bytes, 'x');
  // Every seventh byte changes: offsets 0, 7, 14, 21 and 28 become a, h, o, v and c (28 % 26 = 2).
  for (size_t i = 0; i < bytes; i += 7) blob[i] = static_cast<char>('a' + i % 26);  // not all one byte: real deflate work
  put_file(folder / "data.bin", blob);
  // The blob holds only lower-case letters, so it needs no JSON escaping, and the store is 12
  // bytes longer than `bytes`.
  put_file(folder / "storage.json", "{\"blob\": \"" + blob + "\"}");
}

void BM_TypedDuringReinstall(benchmark::State& state) {
  const fs::path source = fresh_folder();
  put_big_plugin(source, 20000);
  typed_during(
      state,
      [&](BenchApp& app) { return app.call("install_plugin", R"({"sourceDir":)" + json::quote(source.string()) + "}"); },
      [](const fs::path& data_dir) { return holds_entry(data_dir, ".plugin-removed.tmp-"); },
      [&](const fs::path& data_dir) {
        // fs::copy creates the folder "big" itself but not its parent, so "plugins" has to exist
        // first.
        fs::create_directories(data_dir / "plugins");
        fs::copy(source, data_dir / "plugins" / "big", fs::copy_options::recursive);
      });
  fs::remove_all(source);
}

// The plugin is rebuilt in prepare for each iteration, because the work removes it.
void BM_TypedDuringUninstall(benchmark::State& state) {
  typed_during(
      state, [](BenchApp& app) { return app.call("uninstall_plugin", R"({"pluginId":"big"})"); },
      [](const fs::path& data_dir) { return holds_entry(data_dir, ".plugin-removed.tmp-"); },
      [](const fs::path& data_dir) { put_big_plugin(data_dir / "plugins" / "big", 20000); });
}

void BM_TypedDuringStoreSet(benchmark::State& state) {
  // The prepared store holds just the key "blob", so setting "k" adds a small value beside 64 MiB
  // of existing text.
  typed_during(
      state, [](BenchApp& app) { return app.call("plugin_storage_set", R"({"pluginId":"big","key":"k","value":1})"); },
      [](const fs::path& data_dir) { return holds_entry(data_dir / "plugins" / "big", ".storage.json.tmp-"); },
      [](const fs::path& data_dir) { put_big_plugin(data_dir / "plugins" / "big", 0, 64 << 20); });
}

// Zipping shows nothing on disk: the command is typed 200 ms into the zip.
void BM_TypedDuringZip(benchmark::State& state) {
  // Set by the start callback and read by the polling one. typed_during calls them in that order,
  // so the optional holds this iteration's start whenever it is dereferenced.
  std::optional<Clock::time_point> began;
  typed_during(
      state,
      [&](BenchApp& app) {
        began = Clock::now();
        return app.call("zip_plugin", R"({"pluginId":"big"})");
      },
      [&](const fs::path&) { return Clock::now() - *began > std::chrono::milliseconds(200); },
      [](const fs::path& data_dir) { put_big_plugin(data_dir / "plugins" / "big", 0, 64 << 20); });
}

// The iteration count is fixed because the manual time covers only the short wait; left to itself,
// the library would repeat the long work until those waits added up to its minimum time.
BENCHMARK(BM_TypedDuringInstall)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedDuringImport)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedDuringReinstall)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedDuringUninstall)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedDuringStoreSet)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedDuringZip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::bench

BENCHMARK_MAIN();
