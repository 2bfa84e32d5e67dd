// Runs the connection commands the way the page does (through a Dispatcher on a
// real runtime, with a chosen clock), records every event the back end emits, and
// reads "mud-output" lines back. With a ManualClock, pump_until() moves time on in
// 16 ms steps while the runtime works.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/command_call.h"
#include "app/connection_commands.h"
#include "app/dispatcher.h"
#include "app/runtime.h"
#include "base/clock.h"
#include "json/reader.h"
#include "support/dispatch_call.h"
#include "telnet/connection.h"

namespace korvath::testing {

using namespace std::chrono_literals;

struct Event {
  std::string name;
  std::string payload;
};

class EventLog final : public EventSink {
 public:
  void emit(std::string_view name, std::string payload_json) override {
    {
      std::lock_guard guard(m_);
      events_.push_back({std::string(name), std::move(payload_json)});
    }
    changed_.notify_all();
  }

  size_t size() const {
    std::lock_guard guard(m_);
    return events_.size();
  }
  // What the page has not yet taken, as the test sets it.
  size_t backlog_bytes() const override { return backlog.load(); }
  std::atomic<size_t> backlog{0};
  std::vector<Event> all() const {
    std::lock_guard guard(m_);
    return events_;
  }
  // Index of the first event at or after `from` that satisfies `match`.
  std::optional<size_t> find(const std::function<bool(const Event&)>& match, size_t from = 0) const {
    std::lock_guard guard(m_);
    for (size_t i = from; i < events_.size(); ++i) {
      if (match(events_[i])) return i;
    }
    return std::nullopt;
  }
  // Waits (real time) for such an event.
  std::optional<size_t> wait_for(const std::function<bool(const Event&)>& match, size_t from = 0,
                                 std::chrono::milliseconds timeout = 20s) const {
    std::unique_lock lock(m_);
    std::optional<size_t> found;
    size_t next = from;
    changed_.wait_for(lock, timeout, [&] {
      for (; next < events_.size(); ++next) {
        if (match(events_[next])) {
          found = next;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  mutable std::mutex m_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

inline std::function<bool(const Event&)> is_event(std::string name, std::string payload) {
  return [name = std::move(name), payload = std::move(payload)](const Event& e) {
    return e.name == name && e.payload == payload;
  };
}
inline std::function<bool(const Event&)> is_status(const std::string& status) {
  return is_event("mud-status", "\"" + status + "\"");
}

// A "mud-output" line: its number and its plain text.
struct OutputLine {
  uint64_t id = 0;
  std::string text;
};

inline std::optional<OutputLine> as_line(const Event& e) {
  if (e.name != "mud-output") return std::nullopt;
  const auto payload = nlohmann::json::parse(e.payload);
  if (payload.at("type") != "line") return std::nullopt;
  OutputLine line{payload.at("line_id").get<uint64_t>(), ""};
  for (const auto& segment : payload.at("segments")) line.text += segment.at("text").get<std::string>();
  return line;
}

inline std::function<bool(const Event&)> is_line(std::string text) {
  return [text = std::move(text)](const Event& e) {
    auto line = as_line(e);
    return line && line->text == text;
  };
}

inline std::function<bool(const Event&)> is_gmcp(std::string module) {
  return [module = std::move(module)](const Event& e) {
    if (e.name != "mud-output") return false;
    const auto payload = nlohmann::json::parse(e.payload);
    return payload.at("type") == "gmcp" && payload.at("module") == module;
  };
}

inline std::vector<OutputLine> lines_of(const std::vector<Event>& events) {
  std::vector<OutputLine> out;
  for (const Event& e : events) {
    if (auto line = as_line(e)) out.push_back(std::move(*line));
  }
  return out;
}

class SessionHarness {
 public:
  explicit SessionHarness(std::shared_ptr<Clock> clock = real_clock(), telnet::ConnectionLimits limits = {})
      : clock_(std::move(clock)),
        events_(std::make_shared<EventLog>()),
        state_(std::make_shared<SharedState>(AppState(runtime_.executor(), clock_))),
        dispatcher_(registry(limits), env()) {}
  // Closes a connection left open, so no socket outlives the runtime.
  ~SessionHarness() {
    if (connection()) call("disconnect");
  }
  SessionHarness(const SessionHarness&) = delete;
  SessionHarness& operator=(const SessionHarness&) = delete;

  CommandEnv env() {
    AppHandle app;
    app.events = events_;
    return CommandEnv{app, state_, nullptr, &runtime_, clock_};
  }

  std::future<Answer> call_async(std::string name, const std::string& args_json = "{}") {
    return dispatch_call(dispatcher_, std::move(name), args_json);
  }

  Answer call(std::string name, const std::string& args_json = "{}") {
    return wait_answer(call_async(std::move(name), args_json));
  }

  // Runs a task on the runtime; the future is ready when it has ended.
  std::future<void> start(boost::asio::awaitable<void> task) {
    return boost::asio::co_spawn(runtime_.executor(), std::move(task), boost::asio::use_future);
  }

  // Runs f(AppState&) under the state's lock.
  template <class F>
  auto with_state(F f) {
    return with_locked_state(runtime_, state_, std::move(f));
  }

  std::optional<telnet::ConnectionHandle> connection() {
    return with_state([](AppState& s) { return s.mud_connection; });
  }

  // Sends one command line on the open connection and waits until it is written.
  void send(std::string text) {
    auto handle = connection();
    ASSERT_TRUE(handle) << "not connected";
    auto task = telnet::send_line(*handle, std::move(text));
    start(std::move(task)).get();
  }

  EventLog& events() { return *events_; }
  // The clock given at construction, when it is a ManualClock.
  ManualClock& manual_clock() { return dynamic_cast<ManualClock&>(*clock_); }
  Runtime& runtime() { return runtime_; }

 private:
  static CommandRegistry registry(telnet::ConnectionLimits limits) {
    CommandRegistry r;
    add_connection_commands(r, limits);
    return r;
  }

  Runtime runtime_{4};
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<EventLog> events_;
  std::shared_ptr<SharedState> state_;
  Dispatcher dispatcher_;
};

// The sample game's prompt after logging in.
inline const std::string kPrompt = "HP:100/100 GP:50/50> ";

// Polls `done` every 5 ms of real time; false when `timeout` passed first.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Moves a ManualClock on in 16 ms steps, giving the runtime a moment after each,
// until `done` holds or `limit` of clock time has passed. True when `done` held.
inline bool pump_until(ManualClock& clock, const std::function<bool()>& done,
                       std::chrono::nanoseconds limit = 60s) {
  const auto end = clock.steady_now() + limit;
  while (!done()) {
    if (clock.steady_now() >= end) return false;
    clock.advance(16ms);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Moves the clock on by `d` in 16 ms steps.
inline void pump_for(ManualClock& clock, std::chrono::nanoseconds d) {
  pump_until(clock, [] { return false; }, d);
}

}  // namespace korvath::testing
