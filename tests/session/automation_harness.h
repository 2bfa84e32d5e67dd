// The session harness with the profile, timer, vitals and sound commands on top,
// a data folder of its own, profile helpers and the login to the sample game.
// Waits pump a ManualClock when the harness runs on one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/automation_commands.h"
#include "app/input_commands.h"
#include "app/profile.h"
#include "app/settings_commands.h"
#include "game_process.h"
#include "json/uuid.h"
#include "json/writer.h"
#include "session_harness.h"
#include "support/scratch_dir.h"

namespace korvath::testing {

inline Uuid uuid_of(std::string_view text) { return *Uuid::parse(text); }

inline std::string id_args(const Uuid& id) { return R"({"id":")" + id.to_string() + "\"}"; }

class AutomationHarness {
 public:
  explicit AutomationHarness(std::shared_ptr<Clock> clock = real_clock())
      : session_(std::move(clock)), dispatcher_(registry(), session_.env()) {
    session_.with_state([this](AppState& s) {
      s.data_dir = dir_.path();
      return 0;
    });
  }

  Answer call(std::string name, const std::string& args_json = "{}") {
    return wait_answer(dispatch_call(dispatcher_, std::move(name), args_json));
  }

  // Calls a command and expects it to answer null.
  void call_null(std::string name, const std::string& args_json = "{}") {
    const Answer a = call(name, args_json);
    EXPECT_TRUE(a.ok) << name << ": " << a.json;
    EXPECT_EQ(a.json, "null") << name;
  }

  void save(const Profile& profile) {
    call_null("save_profile", R"({"profile":)" + profile_to_compact_json(profile) + "}");
  }
  void load(const Profile& profile) {
    save(profile);
    const Answer a = call("load_profile", id_args(profile.id));
    ASSERT_TRUE(a.ok) << a.json;
  }

  // The first event at or after `from` that satisfies `match`; with a
  // ManualClock, time moves on while waiting.
  std::optional<size_t> wait(const std::function<bool(const Event&)>& match, size_t from = 0) {
    if (auto* manual = dynamic_cast<ManualClock*>(clock_.get())) {
      pump_until(*manual, [&] { return events().find(match, from).has_value(); }, 30s);
      return events().find(match, from);
    }
    return events().wait_for(match, from);
  }

  // Connects to the game, answers the name and password prompts and waits for
  // the first game prompt.
  void connect_and_log_in(const GameProcess& game) {
    const size_t from = events().size();
    const Answer a = call("connect", game.connect_args());
    ASSERT_TRUE(a.ok) << a.json;
    ASSERT_TRUE(wait(is_line(kGameNamePrompt), from));
    session_.send("Tester");
    ASSERT_TRUE(wait(is_line("Password: "), from));
    session_.send("secret");
    ASSERT_TRUE(wait(is_line("HP:100/100 GP:50/50> "), from));
  }

  SessionHarness& session() { return session_; }
  EventLog& events() { return session_.events(); }
  ManualClock& manual_clock() { return session_.manual_clock(); }

 private:
  static CommandRegistry registry() {
    CommandRegistry r;
    add_connection_commands(r);
    add_settings_commands(r);
    add_automation_commands(r);
    add_input_commands(r);
    return r;
  }

  SessionHarness session_;
  std::shared_ptr<Clock> clock_ = session_.env().clock;
  ScratchDir dir_;
  Dispatcher dispatcher_;
};

// A profile with the given rules and nothing else.
inline Profile profile_with(std::vector<Trigger> triggers, std::vector<Timer> timers = {},
                            std::vector<VitalsTrigger> vitals = {}) {
  Profile p;
  p.id = uuid_of("6f1c2d3e-0000-4000-8000-0000000000a1");
  p.name = "Automation";
  p.host = "127.0.0.1";
  p.port = 4000;
  p.triggers = std::move(triggers);
  p.timers = std::move(timers);
  p.vitals_triggers = std::move(vitals);
  return p;
}

// Names and parsed payloads of the events named `name` at or after `from`.
inline std::vector<nlohmann::json> payloads(const EventLog& log, std::string_view name, size_t from = 0) {
  std::vector<nlohmann::json> out;
  const std::vector<Event> all = log.all();
  for (size_t i = from; i < all.size(); ++i) {
    if (all[i].name == name) out.push_back(nlohmann::json::parse(all[i].payload));
  }
  return out;
}

// An event of that name whose payload equals `payload` as JSON.
inline std::function<bool(const Event&)> is_payload(std::string name, nlohmann::json payload) {
  return [name = std::move(name), payload = std::move(payload)](const Event& e) {
    return e.name == name && nlohmann::json::parse(e.payload) == payload;
  };
}

// A line ending in `text`: an answer sent at once after a line may arrive behind
// the game prompt that followed that line, in the same line.
inline std::function<bool(const Event&)> is_line_ending(std::string text) {
  return [text = std::move(text)](const Event& e) {
    auto line = as_line(e);
    return line && line->text.size() >= text.size() &&
           line->text.compare(line->text.size() - text.size(), text.size(), text) == 0;
  };
}

inline std::function<bool(const Event&)> is_named(std::string name) {
  return [name = std::move(name)](const Event& e) { return e.name == name; };
}

}  // namespace korvath::testing
