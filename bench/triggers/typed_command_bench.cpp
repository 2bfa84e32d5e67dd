// A command typed while a burst of game lines is being matched: 20,000 varied
// lines arrive at once from a game on loopback, against 1,000 triggers of which
// one backtracks ("^(\w+\s?)+(?=!)", a look-ahead that PCRE2 must search), and
// "send_command" is called after every 2,000th line has been shown. Reported: the
// median and the largest time from the call to the command's arrival at the
// game, how long until the burst's last line was shown, and how long matching the
// whole burst took.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_app.h"
#include "host/app_handle.h"
#include "workload.h"

namespace korvath::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBurstLines = 20'000;
// k runs from 1 to 9, since 10 * 2,000 is no longer below the burst's 20,000: nine commands.
constexpr size_t kTypeEvery = 2'000;
// Also the pattern of the trigger that ends the timing, so no line from make_lines may contain it.
constexpr std::string_view kEndLine = "The burst is over.";

// A game on 127.0.0.1 for one client: sends what it is given, and notes when each
// line the client sends arrives.
class BurstGame {
 public:
  BurstGame() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero, so the system picks a free one, which getsockname reads back.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    reader_ = std::thread([this] { serve(); });
  }
  // Shutdown wakes the threads blocked on the sockets. The client descriptor is closed after both
  // joins, so neither thread can use a number the system has handed out again.
  ~BurstGame() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    {
      std::lock_guard guard(m_);
      if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    reader_.join();
    if (writer_.joinable()) writer_.join();
    if (client_ >= 0) ::close(client_);
  }

  uint16_t port() const { return port_; }

  // Writes the bytes from a thread of its own, so a slow reader holds up nobody.
  void send(std::string bytes) {
    int client = wait_for_client();
    // One call per game: assigning over a joinable writer_ would terminate the program.
    writer_ = std::thread([client, bytes = std::move(bytes)] {
      size_t sent = 0;
      while (sent < bytes.size()) {
        // The socket may take just part of the bytes, so the loop goes on from sent; MSG_NOSIGNAL
        // turns a closed peer into an error instead of SIGPIPE.
        const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
    });
  }

  std::optional<Clock::time_point> arrival(const std::string& line, std::chrono::seconds timeout) {
    std::unique_lock lock(m_);
    if (!changed_.wait_for(lock, timeout, [&] { return arrivals_.count(line) > 0; })) return std::nullopt;
    return arrivals_[line];
  }

 private:
  int wait_for_client() {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return client_ >= 0; });
    return client_;
  }

  void serve() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    {
      std::lock_guard guard(m_);
      client_ = client;
    }
    changed_.notify_all();
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      // Taken before parsing; lines completed by the same recv share this time.
      const Clock::time_point now = Clock::now();
      pending.append(buffer, static_cast<size_t>(n));
      // A read may end in mid-line: after "typed 1\r\nty", "typed 1" is stored and "ty" waits in
      // pending.
      for (size_t end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
        {
          std::lock_guard guard(m_);
          // A repeated line keeps its first time, so the commands need distinct texts.
          arrivals_.emplace(pending.substr(0, end), now);
        }
        pending.erase(0, end + 2);
        changed_.notify_all();
      }
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread reader_;
  std::thread writer_;
  std::mutex m_;
  std::condition_variable changed_;
  int client_ = -1;                                   // guarded by m_
  std::map<std::string, Clock::time_point> arrivals_;  // guarded by m_
};

// Counts the lines shown and notes when the burst's last line has been matched.
class BurstSink final : public EventSink {
 public:
  void emit(std::string_view name, std::string payload) override {
    if (name == "mud-output") {
      // Relaxed order is enough: the count publishes no other data.
      lines_.fetch_add(1, std::memory_order_relaxed);
    } else if (name == "trigger-matches" && payload.find("\"trigger_name\":\"end of burst\"") != std::string::npos) {
      std::lock_guard guard(m_);
      matched_ = Clock::now();
      done_.notify_all();
    }
  }
  size_t lines() const { return lines_.load(); }
  std::optional<Clock::time_point> wait_until_matched(std::chrono::minutes timeout) {
    std::unique_lock lock(m_);
    // The result can be ignored: after a timeout matched_ is still empty.
    done_.wait_for(lock, timeout, [&] { return matched_.has_value(); });
    return matched_;
  }

 private:
  std::atomic<size_t> lines_{0};
  std::mutex m_;
  std::condition_variable done_;
  std::optional<Clock::time_point> matched_;
};

std::vector<Trigger> burst_triggers() {
  // 998 drawn triggers and the two below make 1,000.
  std::vector<Trigger> triggers = make_triggers(998);
  Trigger backtracking;
  backtracking.name = "backtracking";
  // \s? may match nothing, so a word of n letters splits into group rounds in 2^(n-1) ways, "raid"
  // in 8; where no "!" follows, the search can go through them before it fails.
  backtracking.pattern = R"(^(\w+\s?)+(?=!))";
  backtracking.is_regex = true;
  // make_triggers writes id bytes 6 and 8 to 15, so a value in byte 0 keeps this id apart from
  // those.
  backtracking.id.bytes[0] = 0xb7;
  triggers.push_back(backtracking);
  Trigger end;
  end.name = "end of burst";
  end.pattern = std::string(kEndLine);
  end.id.bytes[0] = 0xe0;
  triggers.push_back(end);
  return triggers;
}

void BM_TypedCommandDuringBurst(benchmark::State& state) {
  std::string burst;
  for (const GameLine& line : make_lines(kBurstLines)) burst += line.text + "\r\n";
  burst += std::string(kEndLine) + "\r\n";

  std::vector<double> delays_ms;
  double matched_s = 0;
  double shown_s = 0;
  for (auto _ : state) {
    // Declared first, so it is destroyed last and outlives the app connected to it.
    BurstGame game;
    auto sink = std::make_shared<BurstSink>();
    BenchApp app(sink);
    app.set_triggers(burst_triggers());
    const std::string failure =
        app.call("connect", R"({"host":"127.0.0.1","port":)" + std::to_string(game.port()) + "}").get();
    if (!failure.empty()) throw std::runtime_error(failure);

    const Clock::time_point start = Clock::now();
    game.send(burst);
    std::vector<std::pair<std::string, Clock::time_point>> typed;
    // Each round waits for 2,000 more shown lines, then takes the time before the call, so
    // queueing inside the app counts towards the delay.
    for (size_t k = 1; k * kTypeEvery < kBurstLines; ++k) {
      while (sink->lines() < k * kTypeEvery) std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::string command = "typed " + std::to_string(k);
      typed.emplace_back(command, Clock::now());
      // The future is dropped unread: one from use_future doesn't block in its destructor, so
      // typing isn't held up. A failed command shows up below as a missing arrival.
      app.call("send_command", R"({"command":")" + command + "\"}");
    }
    while (sink->lines() < kBurstLines + 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The count has reached 20,001: the burst and its end line.
    shown_s = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& [command, sent] : typed) {
      // Looked up after the burst, so that waiting for an arrival doesn't delay the next command.
      const std::optional<Clock::time_point> arrived = game.arrival(command, std::chrono::seconds(600));
      if (!arrived) {
        state.SkipWithError("a typed command never reached the game");
        return;
      }
      delays_ms.push_back(std::chrono::duration<double, std::milli>(*arrived - sent).count());
    }
    const std::optional<Clock::time_point> matched = sink->wait_until_matched(std::chrono::minutes(10));
    if (!matched) {
      state.SkipWithError("the burst's last line was never matched");
      return;
    }
    matched_s = std::chrono::duration<double>(*matched - start).count();
    state.SetIterationTime(matched_s);
    app.call("disconnect", "{}").get();
  }
  std::sort(delays_ms.begin(), delays_ms.end());
  // Of nine sorted delays, index 4 is the fifth, the middle one.
  state.counters["typed_median_ms"] = delays_ms[delays_ms.size() / 2];
  state.counters["typed_max_ms"] = delays_ms.back();
  state.counters["burst_matched_s"] = matched_s;
  state.counters["burst_shown_s"] = shown_s;
}
// Manual time covers the span from sending the burst to its last match, leaving out set-up and
// connecting.
BENCHMARK(BM_TypedCommandDuringBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvath::bench
