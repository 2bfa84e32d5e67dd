// The command input pipeline against the sample game server on loopback, whose
// record of received bytes shows exactly what reached the game: send_command for
// typed lines and process_action_command for rule actions.
#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/command_pipeline.h"
#include "app/profile.h"
#include "game_process.h"
#include "input_commands_harness.h"
#include "json/writer.h"
#include "session_harness.h"

namespace korvath::testing {
namespace {

Alias plain_alias(std::string keyword, std::string expansion) {
  Alias a;
  a.id = Uuid::random_v4();
  a.name = keyword;
  a.pattern = std::move(keyword);
  a.expansion = std::move(expansion);
  return a;
}

// The pipeline's own events ("command-sent", "local-echo") from `from` on, as
// "name payload".
std::vector<std::string> pipeline_events(const EventLog& log, size_t from) {
  std::vector<std::string> out;
  const std::vector<Event> events = log.all();
  for (size_t i = from; i < events.size(); ++i) {
    if (events[i].name == "command-sent" || events[i].name == "local-echo") {
      out.push_back(events[i].name + " " + events[i].payload);
    }
  }
  return out;
}

std::string sent(const std::string& command) { return "command-sent " + json::quote(command); }
std::string echoed(const std::string& text) { return "local-echo " + json::quote(text); }

const std::string kLoopNoticeA =
    "[alias] stopped expanding \"a\" \xe2\x80\x94 too deep (possible alias loop).";

// A session logged in to the sample game, so every later byte the game records
// is one of ours.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Answer answer = h_.call("connect", game_.connect_args());
    ASSERT_TRUE(answer.ok) << answer.json;
    EventLog& log = h_.events();
    ASSERT_TRUE(log.wait_for(is_line(kGameNamePrompt)));
    h_.send("Tester");
    ASSERT_TRUE(log.wait_for(is_line("Password: ")));
    h_.send("secret");
    ASSERT_TRUE(log.wait_for(is_line(kPrompt)));
  }

  // The bytes the game received while `act` ran, up to a marker line sent after it.
  std::string received_during(const std::function<void()>& act) {
    const size_t from = game_.record().size();
    act();
    h_.send("mark");
    std::string record;
    EXPECT_TRUE(wait_until([&] {
      record = game_.record();
      return record.size() >= from + 6 && record.ends_with("mark\r\n");
    }));
    return record.substr(from, record.size() - from - 6);
  }

  void set_aliases(std::vector<Alias> aliases) {
    h_.with_state([&](AppState& s) {
      s.alias_engine.set_aliases(aliases);
      return true;
    });
  }

  GameProcess game_;
  SessionHarness h_;
  InputCommands input_{h_.env()};
};

struct TypedCase {
  std::string input;
  std::string bytes;
  std::vector<std::string> events;
};

TEST_F(PipelineTest, TypedLinesAreTrimmedSplitEchoedAndReported) {
  const TypedCase cases[] = {
      {"  look  ", "look\r\n", {sent("look")}},
      // An empty line is a bare line end; white space typed is not sent.
      {"", "\r\n", {sent("")}},
      {" \t\u3000 ", "\r\n", {sent("")}},
      // Separators alone are no line at all.
      {";", "", {}},
      {" ; ; ", "", {}},
      {"say a;;say b;", "say a\r\n\r\nsay b\r\n\r\n", {sent("say a"), sent(""), sent("say b"), sent("")}},
      {";;look", "\r\nlook\r\n", {sent(""), sent("look")}},
      {"say x\\;y", "say x;y\r\n", {sent("say x;y")}},
      {"#echo  two spaces", "", {echoed(" two spaces")}},
      {"#echo", "", {echoed("")}},
      {"#echox;#ECHO hi", "#echox\r\n#ECHO hi\r\n", {sent("#echox"), sent("#ECHO hi")}},
      // The speedwalk forms count only as the very start of the typed line.
      {"#walk", "#walk\r\n", {sent("#walk")}},
      {" #walk 3n", "#walk 3n\r\n", {sent("#walk 3n")}},
      {"#WALK 3n", "#WALK 3n\r\n", {sent("#WALK 3n")}},
      {"look;#sw 3n", "look\r\n#sw 3n\r\n", {sent("look"), sent("#sw 3n")}},
      {"#walkcancel ", "#walkcancel\r\n", {sent("#walkcancel")}},
      {"caf\u00e9", "caf\xc3\xa9\r\n", {sent("caf\u00e9")}},
  };
  for (const TypedCase& c : cases) {
    const size_t from = h_.events().size();
    Answer answer;
    const std::string bytes = received_during([&] { answer = input_.send(c.input); });
    EXPECT_TRUE(answer.ok) << c.input;
    EXPECT_EQ(answer.json, "null") << c.input;
    EXPECT_EQ(bytes, c.bytes) << c.input;
    EXPECT_EQ(pipeline_events(h_.events(), from), c.events) << c.input;
  }
}

TEST_F(PipelineTest, AliasOutputIsSentAndALoopIsAnnouncedBeforeItsCommands) {
  set_aliases({plain_alias("kb", "kill bandits"), plain_alias("a", "b"), plain_alias("b", "a"),
               plain_alias("x", "x;x"), plain_alias("greet", "#echo Hello $1$;say hi $1$"),
               plain_alias("go", "#walk 3n")});
  std::string five_hundred;
  std::vector<std::string> five_hundred_events{
      echoed("[alias] stopped expanding \"x\" \xe2\x80\x94 too deep (possible alias loop).")};
  for (int i = 0; i < 500; ++i) {
    five_hundred += "x\r\n";
    five_hundred_events.push_back(sent("x"));
  }
  const TypedCase cases[] = {
      // The notice names the piece that looped, and comes before its commands.
      {"kb orc; a ", "kill bandits orc\r\na\r\n", {sent("kill bandits orc"), echoed(kLoopNoticeA), sent("a")}},
      {"x", five_hundred, five_hundred_events},
      {"greet bob", "say hi bob\r\n", {echoed("Hello bob"), sent("say hi bob")}},
      // Alias output never starts a speedwalk.
      {"go", "#walk 3n\r\n", {sent("#walk 3n")}},
  };
  for (const TypedCase& c : cases) {
    const size_t from = h_.events().size();
    Answer answer;
    const std::string bytes = received_during([&] { answer = input_.send(c.input); });
    EXPECT_EQ(answer.json, "null") << c.input;
    EXPECT_EQ(bytes, c.bytes) << c.input;
    EXPECT_EQ(pipeline_events(h_.events(), from), c.events) << c.input;
  }
}

// A password goes out exactly as given, as one line: no splitting, alias, "#echo" or
// speedwalk form, and no "command-sent" that would show it.
TEST_F(PipelineTest, ASecretLineIsSentWholeAndNeverReported) {
  set_aliases({plain_alias("pa", "say my password is $1$")});
  for (const std::string secret : {" pa;ss\\;word ", "#echo x", "#walk 3n", ""}) {
    const size_t from = h_.events().size();
    Answer answer;
    const std::string bytes = received_during([&] { answer = input_.send(secret, true); });
    EXPECT_EQ(answer.json, "null") << secret;
    EXPECT_EQ(bytes, secret + "\r\n");
    EXPECT_TRUE(pipeline_events(h_.events(), from).empty()) << secret;
  }
  EXPECT_FALSE(h_.with_state([](AppState& s) { return s.active_speedwalk.has_value(); }));
}

TEST_F(PipelineTest, TheProfileDelayPacesTheCommandsOfOneExpansionOnly) {
  auto clock = std::make_shared<ManualClock>();
  CommandEnv env = h_.env();
  env.clock = clock;
  InputCommands input(env);
  set_aliases({plain_alias("quint", "one;two;#echo three;four;five")});
  h_.with_state([](AppState& s) {
    Profile profile;
    profile.inter_command_delay_ms = 200;
    s.current_profile = profile;
    return true;
  });

  const size_t record_from = game_.record().size();
  const size_t events_from = h_.events().size();
  auto received = [&] { return game_.record().substr(record_from); };
  auto answer = input.send_async("quint");
  ASSERT_TRUE(wait_until([&] { return received() == "one\r\n" && clock->pending_sleeps() == 1; }));
  clock->advance(199ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(received(), "one\r\n");
  clock->advance(1ms);
  ASSERT_TRUE(wait_until([&] { return received() == "one\r\ntwo\r\n" && clock->pending_sleeps() == 1; }));
  // An "#echo" command waits its turn like the others.
  clock->advance(200ms);
  ASSERT_TRUE(wait_until([&] {
    return h_.events().find(is_event("local-echo", "\"three\""), events_from) && clock->pending_sleeps() == 1;
  }));
  EXPECT_EQ(received(), "one\r\ntwo\r\n");
  clock->advance(200ms);
  ASSERT_TRUE(wait_until([&] { return received() == "one\r\ntwo\r\nfour\r\n" && clock->pending_sleeps() == 1; }));
  clock->advance(200ms);
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get().json, "null");
  EXPECT_TRUE(wait_until([&] { return received() == "one\r\ntwo\r\nfour\r\nfive\r\n"; }));
  EXPECT_EQ(pipeline_events(h_.events(), events_from),
            (std::vector<std::string>{sent("one"), sent("two"), echoed("three"), sent("four"), sent("five")}));

  // Pieces typed one by one follow each other without a pause.
  auto typed = input.send_async("one;two;three");
  ASSERT_EQ(typed.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(clock->pending_sleeps(), 0u);

  // Without a loaded profile there is no pause, whatever the settings say.
  h_.with_state([](AppState& s) {
    s.current_profile.reset();
    s.app_settings.inter_command_delay_ms = 500;
    return true;
  });
  auto unpaced = input.send_async("quint");
  ASSERT_EQ(unpaced.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(clock->pending_sleeps(), 0u);
}

boost::asio::awaitable<void> run_action(SendCommand action, CommandEnv env) {
  Status status = co_await process_action_command(std::move(action), std::move(env));
  EXPECT_TRUE(status.ok());
}

TEST_F(PipelineTest, CapturedTextInAnActionIsDataWhileItsOwnTextActsAsTyped) {
  // U+FDD0, a noncharacter, in an alias's own text.
  const std::string nonchar = "\xEF\xB7\x90";
  set_aliases({plain_alias("tb", "tell bob $*$"), plain_alias("kb", "kill bandits"),
               plain_alias("pp", "put $1$;look"), plain_alias("tm", "tell me " + nonchar + " $*$")});
  struct Case {
    SendCommand action;
    std::string bytes;
  };
  const Case cases[] = {
      {{"say hi;give all to bob", {{4, 22}}}, "say hi;give all to bob\r\n"},
      {{"say hi;look", {{4, 6}}}, "say hi\r\nlook\r\n"},
      {{"say $1;look", {}}, "say $1\r\nlook\r\n"},
      {{"say a\\;b", {}}, "say a;b\r\n"},
      // Alias output is not split again at a captured ";".
      {{"tb hi;give all to bob", {{3, 21}}}, "tell bob hi;give all to bob\r\n"},
      // A first word that holds captured text picks no alias.
      {{"kb orc", {{0, 2}}}, "kb orc\r\n"},
      {{"kb orc", {{1, 2}}}, "kb orc\r\n"},
      {{"kb orc", {{3, 6}}}, "kill bandits orc\r\n"},
      {{";", {{0, 1}}}, ";\r\n"},
      // A captured "\" escapes neither the action's separator nor the alias's.
      {{"say x\\;look", {{4, 6}}}, "say x\\\r\nlook\r\n"},
      {{"pp x\\", {{3, 5}}}, "put x\\\r\nlook\r\n"},
      // The stand-ins for captured syntax never take the place of the alias's own text.
      {{"tm a;b", {{3, 6}}}, "tell me " + nonchar + " a;b\r\n"},
      {{"  ", {{0, 2}}}, "\r\n"},
      // Actions never start a speedwalk.
      {{"#walk 3n", {}}, "#walk 3n\r\n"},
  };
  for (const Case& c : cases) {
    const std::string bytes = received_during([&] {
      SendCommand action = c.action;
      CommandEnv env = h_.env();
      h_.start(run_action(std::move(action), std::move(env))).get();
    });
    EXPECT_EQ(bytes, c.bytes) << c.action.command;
  }

  // "command-sent" carries the one command. (Sent through received_during, so its bytes
  // have reached the game before the next case counts from the record's end.)
  const size_t from = h_.events().size();
  received_during([&] {
    SendCommand action{"say hi;give all to bob", {{4, 22}}};
    CommandEnv env = h_.env();
    h_.start(run_action(std::move(action), std::move(env))).get();
  });
  EXPECT_EQ(pipeline_events(h_.events(), from), std::vector<std::string>{sent("say hi;give all to bob")});

  // A captured "#echo" is data sent to the game; the action's own "#echo" shows its capture.
  set_aliases({plain_alias("say", "$*$"), plain_alias("hint", "#echo $*$")});
  const std::pair<SendCommand, std::vector<std::string>> client_commands[] = {
      {{"#echo pwned;look", {{0, 16}}}, {sent("#echo pwned;look")}},
      {{"#echo", {{0, 5}}}, {sent("#echo")}},
      {{"#ec" "ho x", {{3, 8}}}, {sent("#echo x")}},
      {{"say #echo pwned", {{4, 15}}}, {sent("#echo pwned")}},
      {{"say x #echo y", {{6, 13}}}, {sent("x #echo y")}},
      {{"#echo #echo x", {{6, 13}}}, {echoed("#echo x")}},
      {{"hint #echo x", {{5, 12}}}, {echoed("#echo x")}},
  };
  for (const auto& [action, events] : client_commands) {
    const size_t echo_from = h_.events().size();
    received_during([&] {
      CommandEnv env = h_.env();
      h_.start(run_action(action, std::move(env))).get();
    });
    EXPECT_EQ(pipeline_events(h_.events(), echo_from), events) << action.command;
  }

  // With every stand-in taken by alias texts the piece is sent unexpanded, unsplit.
  std::string all_nonchars;
  for (unsigned char last = 0x90; last <= 0xAF; ++last) all_nonchars += std::string{'\xEF', '\xB7', static_cast<char>(last)};
  set_aliases({plain_alias("tb", "tell bob $*$"), plain_alias("zz", all_nonchars)});
  const std::string bytes = received_during([&] {
    SendCommand taken{"tb x;y", {{3, 6}}};
    CommandEnv taken_env = h_.env();
    h_.start(run_action(std::move(taken), std::move(taken_env))).get();
  });
  EXPECT_EQ(bytes, "tb x;y\r\n");
}

TEST(PipelineOfflineTest, WithoutAConnectionOnlyLocalEchoesAndTheLoopNoticeAppear) {
  SessionHarness h;
  InputCommands input(h.env());
  h.with_state([](AppState& s) {
    s.alias_engine.set_aliases({plain_alias("a", "b"), plain_alias("b", "a"), plain_alias("hello", "#echo hi;say hi")});
    return true;
  });
  const TypedCase cases[] = {
      {"look", "", {}},
      {"", "", {}},
      {"   ", "", {}},
      {"hello", "", {echoed("hi")}},
      {"a", "", {echoed(kLoopNoticeA)}},
  };
  for (const TypedCase& c : cases) {
    const size_t from = h.events().size();
    const Answer answer = input.send(c.input);
    EXPECT_TRUE(answer.ok) << c.input;
    EXPECT_EQ(answer.json, "null") << c.input;
    EXPECT_EQ(pipeline_events(h.events(), from), c.events) << c.input;
  }
  SendCommand action{"say hi;#echo done", {}};
  CommandEnv env = h.env();
  h.start(run_action(std::move(action), std::move(env))).get();
  EXPECT_EQ(pipeline_events(h.events(), 0), (std::vector<std::string>{echoed("hi"), echoed(kLoopNoticeA), echoed("done")}));
  EXPECT_EQ(h.events().size(), 3u);
}

}  // namespace
}  // namespace korvath::testing
