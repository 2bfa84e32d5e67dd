#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "app/runtime.h"
#include "base/fifo_mutex.h"
#include "json/reader.h"
#include "json/writer.h"

namespace korvath {
namespace {

struct Answer {
  bool ok;
  std::string json;
};

// Echoes decoded arguments back so the test sees what the handler received.
CommandRegistry test_registry() {
  CommandRegistry r;
  r.add_task("connect", [](CommandEnv, Args a) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(std::string host, a.text("host"));
    KORVATH_CO_TRY(uint16_t port, a.u16("port"));
    co_return json::quote(host + ":" + std::to_string(port));
  });
  r.add_task("get_profile", [](CommandEnv, Args a) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(Uuid id, a.uuid("id"));
    co_return json::quote(id.to_string());
  });
  r.add_task("vorl_search_rooms", [](CommandEnv, Args a) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(std::string query, a.text("query"));
    KORVATH_CO_TRY(std::optional<std::string> room, a.optional_text("playerRoomId"));
    co_return json::quote(query + "|" + room.value_or("<none>"));
  });
  r.add_task("send_command", [](CommandEnv, Args a) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(bool secret, a.flag("secret"));
    co_return secret ? "true" : "false";
  });
  r.add_task("evaluate_simulated_vitals", [](CommandEnv, Args a) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(double hp, a.number("hp"));
    KORVATH_CO_TRY(double max_hp, a.number("maxHp"));
    co_return json::format_double(hp / max_hp);
  });
  r.add_task("log_stop", [](CommandEnv, Args) -> boost::asio::awaitable<Reply> {
    co_return make_error("Failed to write HTML closing: disk full");
  });
  r.add_task("stop_all_timers", [](CommandEnv, Args) -> boost::asio::awaitable<Reply> {
    throw std::runtime_error("boom");
    co_return std::string(kNullReply);
  });
  r.add_main("get_app_version", [](const CommandEnv&, const Args&) -> Reply {
    return json::quote("1.14.0");
  });
  r.add_main("open_external_url", [](const CommandEnv&, const Args& a) -> Reply {
    KORVATH_TRY(std::string url, a.text("url"));
    return std::string(kNullReply);
  });
  return r;
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : dispatcher_(test_registry(), CommandEnv{{}, nullptr, nullptr, &runtime_, nullptr}) {}

  // Dispatches and waits for the answer; nullopt when the name was not found.
  std::optional<Answer> call(std::string name, std::string args_json, bool bytes = false) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    CommandCall c;
    c.name = std::move(name);
    if (!args_json.empty()) c.args = *json::parse(args_json);
    c.bytes_payload = bytes;
    c.respond = [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); };
    if (!dispatcher_.dispatch(std::move(c))) return std::nullopt;
    return future.get();
  }

  Runtime runtime_{2};
  Dispatcher dispatcher_;
};

TEST_F(DispatcherTest, UnknownNamesAreNotFound) {
  EXPECT_FALSE(call("Connect", R"({"host":"a","port":1})"));
  EXPECT_FALSE(call("no_such_command", "{}"));
  // A command of the table whose handler has not landed answers like an unknown name.
  EXPECT_FALSE(call("wiki_search", R"({"query":"x"})"));
  EXPECT_EQ(command_not_found_text("Connect"), "Command Connect not found");
}

TEST_F(DispatcherTest, ArgumentDecodingTable) {
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    const char* answer;
  };
  const Case cases[] = {
      {"connect", R"({"host":"mud.example","port":4000})", true, R"("mud.example:4000")"},
      {"connect", R"({"host":"h","port":70000})", false,
       R"("invalid args `port` for command `connect`: invalid value: integer `70000`, expected u16")"},
      {"connect", R"({"host":"h","port":-1})", false,
       R"("invalid args `port` for command `connect`: invalid value: integer `-1`, expected u16")"},
      {"connect", R"({"host":"h","port":23.5})", false,
       R"("invalid args `port` for command `connect`: invalid type: floating point `23.5`, expected u16")"},
      {"connect", R"({"host":7,"port":23})", false,
       R"("invalid args `host` for command `connect`: invalid type: integer `7`, expected a string")"},
      {"get_profile", "{}", false,
       R"("invalid args `id` for command `get_profile`: command get_profile missing required key id")"},
      {"get_profile", "", false,
       R"("invalid args `id` for command `get_profile`: command get_profile missing required key id")"},
      {"get_profile", R"({"id":"{6FA459EA-EE8A-3CA4-894E-DB77E160355E}"})", true,
       R"("6fa459ea-ee8a-3ca4-894e-db77e160355e")"},
      {"vorl_search_rooms", R"({"query":"inn"})", true, R"("inn|<none>")"},
      {"vorl_search_rooms", R"({"query":"inn","playerRoomId":null})", true, R"("inn|<none>")"},
      {"vorl_search_rooms", R"({"query":"inn","playerRoomId":"r1"})", true, R"("inn|r1")"},
      {"send_command", R"({"command":"x"})", true, "false"},
      {"send_command", R"({"command":"x","secret":null})", true, "false"},
      {"send_command", R"({"command":"x","secret":true})", true, "true"},
      {"send_command", R"({"command":"x","secret":"yes"})", false,
       R"("invalid args `secret` for command `send_command`: invalid type: string \"yes\", expected a boolean")"},
      {"evaluate_simulated_vitals", R"({"hp":50,"maxHp":200,"gp":1,"maxGp":2})", true, "0.25"},
      {"log_stop", "{}", false, R"("Failed to write HTML closing: disk full")"},
      {"stop_all_timers", "{}", false, R"("boom")"},
      {"open_external_url", "{}", false,
       R"("invalid args `url` for command `open_external_url`: command open_external_url missing required key url")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    std::optional<Answer> answer = call(c.name, c.args);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(answer->json, c.answer);
  }
}

TEST_F(DispatcherTest, InvalidUuidNamesTheParserCause) {
  std::optional<Answer> answer = call("get_profile", R"({"id":"not-a-uuid"})");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->json.rfind(R"("invalid args `id` for command `get_profile`: UUID parsing failed: )", 0), 0u)
      << answer->json;
}

TEST_F(DispatcherTest, BytesPayloadIsRefused) {
  std::optional<Answer> answer = call("get_profile", "", /*bytes=*/true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json,
            R"("invalid args `id` for command `get_profile`: command get_profile expected a value for key id but the IPC call used a bytes payload")");
}

TEST_F(DispatcherTest, MainThreadCommandsAnswerBeforeDispatchReturns) {
  std::thread::id ran_on;
  bool answered = false;
  CommandCall c;
  c.name = "get_app_version";
  c.respond = [&](bool ok, std::string json) {
    ran_on = std::this_thread::get_id();
    answered = ok && json == R"("1.14.0")";
  };
  ASSERT_TRUE(dispatcher_.dispatch(std::move(c)));
  EXPECT_TRUE(answered);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// Calls of an ordered command reach a FIFO lock in the order they were made, even
// though every call runs as its own task on a multi-threaded runtime.
TEST(DispatcherOrderTest, OrderedCommandsQueueForTheLockInCallOrder) {
  auto mutex = std::make_shared<FifoMutex>();
  auto seen = std::make_shared<std::vector<int64_t>>();
  CommandRegistry r;
  r.add_task("log_append", [mutex, seen](CommandEnv, Args a) -> boost::asio::awaitable<Reply> {
    KORVATH_CO_TRY(std::string text, a.text("text"));
    co_await mutex->lock();
    seen->push_back(std::stoll(text));
    mutex->unlock();
    co_return std::string(kNullReply);
  });
  Runtime runtime(4);
  Dispatcher dispatcher(std::move(r), CommandEnv{{}, nullptr, nullptr, &runtime, nullptr});
  constexpr int kCalls = 500;
  auto done = std::make_shared<std::promise<void>>();
  auto left = std::make_shared<std::atomic<int>>(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    CommandCall c;
    c.name = "log_append";
    c.args = *json::parse(R"({"text":")" + std::to_string(i) + R"("})");
    c.respond = [done, left](bool, std::string) {
      if (--*left == 0) done->set_value();
    };
    ASSERT_TRUE(dispatcher.dispatch(std::move(c)));
  }
  done->get_future().wait();
  std::vector<int64_t> expected(kCalls);
  for (int i = 0; i < kCalls; ++i) expected[i] = i;
  EXPECT_EQ(*seen, expected);
}

TEST(CommandTableTest, HoldsTheSeventyThreeNamesOnceWithFiveOnTheMainThread) {
  std::set<std::string_view> names;
  int main_thread = 0;
  for (const CommandSpec& entry : command_table()) {
    names.insert(entry.name);
    if (entry.runs_on == RunsOn::Main) ++main_thread;
  }
  EXPECT_EQ(names.size(), 73u);
  EXPECT_EQ(main_thread, 5);
  CommandRegistry r;
  EXPECT_THROW(r.add_task("not_a_command", {}), std::logic_error);
  EXPECT_THROW(r.add_task("get_app_version", {}), std::logic_error);
}

}  // namespace
}  // namespace korvath
