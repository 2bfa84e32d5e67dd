/*
 * Runs a real BrowserServer on a loopback port and talks to it with blocking HTTP and WebSocket
 * clients, to check who is let in and what a page then receives. The server works on a thread of
 * its own, while the tests make requests from theirs and a fake dispatcher answers the commands. A
 * page goes one way in: a one-time address yields a cookie and a session secret, the cookie opens
 * the bridge, and the secret must be the bridge's first message. Later fixtures start the server
 * with other connection limits and hold silent connections open to see which ones it closes.
 */
#include "shell/browser_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "telnet/connection_event.h"

namespace korvath::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using ::testing::HasSubstr;

// Polls `done` every 5 ms of real time; false when `timeout` passed first.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // timeout. The steady clock keeps changes of the system time out of the wait.
  for (const auto end = std::chrono::steady_clock::now() + timeout; !done();) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// Each test gets its own server, hub and io thread. Handlers run on io_thread_ and the clients on
// the test's thread, so anything that touches the server directly has to be posted to io_.
class BrowserServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(ConnectionLimits limits) {
    // Port 0 lets the system pick a free port, which is read back below for the addresses and
    // headers the tests build.
    auto started = BrowserServer::start(io_, 0, hub_, [this](CommandCall call) { return dispatch(std::move(call)); },
                                        limits);
    ASSERT_TRUE(started.ok()) << started.error();
    server_ = std::move(*started);
    port_ = server_->port();
    // Started after server_ and port_ are set, since handlers can run from here on.
    io_thread_ = std::thread([this] { io_.run(); });
    io_thread_id_ = io_thread_.get_id();
  }

  void TearDown() override {
    // The order matters: workers still use the hub and their responders, so they finish first;
    // then the io thread stops, so no handler is running when the server is destroyed.
    for (auto& worker : workers_) worker.join();
    io_.stop();
    io_thread_.join();
    server_.reset();
  }

  // The fake dispatcher: "echo" answers its "v" at once, "burst" answers from another
  // thread between events, "where" tells whether it runs on the server's thread.
  bool dispatch(CommandCall call) {
    if (call.name == "echo") {
      call.respond(true, json::quote(call.args.find("v")->text));
    } else if (call.name == "fail") {
      call.respond(false, json::quote("it failed"));
    } else if (call.name == "where") {
      call.respond(true, std::this_thread::get_id() == io_thread_id_ ? "\"server thread\"" : "\"elsewhere\"");
    } else if (call.name == "burst") {
      // The responder is copied into the thread, because `call` is gone once dispatch returns.
      workers_.emplace_back([this, respond = call.respond] {
        for (int i = 0; i < 50; ++i) hub_->emit("tick", std::to_string(i));
        respond(true, "\"done\"");
        hub_->emit("tick", "50");
      });
    } else {
      // Declining makes the server itself answer that the command was not found.
      return false;
    }
    return true;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Sends one HTTP/1.1 request on a connection of its own and waits for the reply. An empty cookie
  // or host_header leaves that header out altogether, which the refusal tests rely on. The calls
  // are synchronous, so the local io_context is never run. A connection closed before the reply
  // shows as an exception.
  HttpReply get(const std::string& target, const std::string& cookie, const std::string& host_header,
                http::verb method = http::verb::get, bool keep_alive = false) {
    asio::io_context client;
    beast::tcp_stream stream(client);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::string_body> req{method, target, 11};
    if (!host_header.empty()) req.set(http::field::host, host_header);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    req.keep_alive(keep_alive);
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    HttpReply reply{static_cast<int>(res.result_int()), {}, res.body()};
    for (const auto& field : res) {
      std::string name(field.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // A header sent twice keeps only its last value.
      reply.headers[name] = std::string(field.value());
    }
    return reply;
  }

  // A fresh one-time address, made on the server's thread; answers its path and query.
  std::string fresh_target() {
    std::promise<Result<std::string>> made;
    asio::post(io_, [&] { made.set_value(server_->fresh_address()); });
    // Waiting here keeps `made` alive until the posted handler has set it, so capturing it by
    // reference works.
    Result<std::string> address = made.get_future().get();
    EXPECT_TRUE(address.ok());
    return address->substr(address->find('/', 7));
  }

  // What the page keeps from its first load: the cookie ("name=value") and the session
  // secret the start page hands over.
  struct Login {
    std::string cookie;
    std::string secret;
  };

  // Gives "(none)" when the page has no handoff line and "" when the line is there but empty; the
  // reload test needs to tell the two apart.
  static std::string handoff_in(const std::string& page) {
    std::smatch match;
    std::regex_search(page, match, std::regex("const handoff = '([0-9a-f]*)';"));
    return match.size() == 2 ? match[1].str() : std::string("(none)");
  }

  Login login() {
    HttpReply reply = get(fresh_target(), "", host());
    EXPECT_EQ(reply.status, 200);
    const std::string set_cookie = reply.headers["set-cookie"];
    // Cuts the cookie at the first ';', so "name=value; HttpOnly" becomes "name=value", the form a
    // request sends back.
    return {set_cookie.substr(0, set_cookie.find(';')), handoff_in(reply.body)};
  }

  // The client end of a bridge. `io` is declared before `ws` so that it outlives the stream built
  // on it.
  struct Page {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};

    // Messages already unpacked from an array but not yet handed out by read(); the socket is read
    // only when this is empty.
    std::deque<std::string> received;

    void send(const std::string& text) { ws.write(asio::buffer(text)); }
    // The next message; the server delivers them in arrays, and events of one name next to
    // each other as one message with their payloads, which are taken apart here as the page
    // does.
    std::string read() {
      while (received.empty()) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        // Ordered JSON keeps the keys as sent, so tests can compare a dumped message with exact
        // text.
        auto batch = nlohmann::ordered_json::parse(beast::buffers_to_string(buffer.data()));
        EXPECT_TRUE(batch.is_array() && !batch.empty());
        for (const auto& message : batch) {
          // Replies, single events and events with "lines" pass through as they are.
          if (!message.contains("payloads")) {
            received.push_back(message.dump());
            continue;
          }
          for (const auto& payload : message["payloads"]) {
            // {"event":"tick","payloads":[1,2]} becomes two messages with "payload" 1 and 2, so
            // tests need not know where the server cut its batches.
            received.push_back(nlohmann::ordered_json{{"event", message["event"]}, {"payload", payload}}.dump());
          }
        }
      }
      std::string next = std::move(received.front());
      received.pop_front();
      return next;
    }
  };

  // Opens the bridge and sends `attach` as its first message unless empty; answers the
  // HTTP status of a refused upgrade through `status`.
  std::unique_ptr<Page> open_bridge(const std::string& cookie, const std::string& origin_header,
                                    const std::string& host_header, const std::string& attach,
                                    int* status = nullptr) {
    auto page = std::make_unique<Page>();
    beast::get_lowest_layer(page->ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    // The decorator runs inside the handshake below, while the captured strings are still alive.
    // Empty values leave the header out.
    page->ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
      if (!cookie.empty()) req.set(http::field::cookie, cookie);
      if (!origin_header.empty()) req.set(http::field::origin, origin_header);
    }));
    websocket::response_type res;
    beast::error_code error;
    // The overload with an error code does not throw on a refusal, so the status can be passed on
    // before null is returned.
    page->ws.handshake(res, host_header, "/bridge", error);
    if (status) *status = static_cast<int>(res.result_int());
    if (error) return nullptr;
    if (!attach.empty()) page->send(attach);
    return page;
  }

  std::unique_ptr<Page> open_page(const Login& login) {
    return open_bridge(login.cookie, origin(), host(), R"({"attach":")" + login.secret + R"("})");
  }

  // Logs in afresh on each call, so two pages opened this way belong to different sessions.
  std::unique_ptr<Page> open_page() { return open_page(login()); }

  // How the server ended a bridge it refused: the close code, or -1 when a message came.
  static int close_code(Page& page) {
    beast::flat_buffer buffer;
    beast::error_code error;
    page.ws.read(buffer, error);
    // A connection that drops without a close frame also gives -1, so only a proper close can
    // match an expected code.
    if (error != websocket::error::closed) return -1;
    return page.ws.reason().code;
  }

  asio::io_context io_;
  std::shared_ptr<BrowserHub> hub_ = std::make_shared<BrowserHub>();
  std::unique_ptr<BrowserServer> server_;
  unsigned short port_ = 0;
  std::thread io_thread_;
  std::thread::id io_thread_id_;
  std::vector<std::thread> workers_;
};

TEST_F(BrowserServerTest, EveryAddressIsLoopbackWithItsOwn128BitToken) {
  std::set<std::string> tokens;
  for (int i = 0; i < 3; ++i) {
    const std::string target = fresh_target();
    ASSERT_TRUE(target.starts_with("/?token=")) << target;
    const std::string token = target.substr(8);
    // 32 hexadecimal digits of 4 bits each make the 128 bits.
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(token);
  }
  // The set drops duplicates, so three entries mean three different tokens.
  EXPECT_EQ(tokens.size(), 3u);
}

TEST_F(BrowserServerTest, RequestsWithoutTokenOrCookieAreRefused) {
  for (const std::string target :
       {"/", "/index.html", "/app.js", "/?token=", "/?token=00000000000000000000000000000000"}) {
    // Asks to keep the connection open, so the "close" checked below is the server's own decision.
    HttpReply reply = get(target, "", host(), http::verb::get, true);
    EXPECT_EQ(reply.status, 403) << target;
    EXPECT_THAT(reply.body, HasSubstr("SIGUSR1")) << target;
    EXPECT_EQ(reply.headers["connection"], "close") << target;
  }
  const std::string cookie = login().cookie;
  // Keeps the real cookie name and changes only the value, so the refusal must come from comparing
  // the value.
  EXPECT_EQ(get("/", cookie.substr(0, cookie.find('=') + 1) + "wrong", host()).status, 403);
}

TEST_F(BrowserServerTest, TokenOpensThePageOnceWithASessionSecretAndAStrictCookie) {
  const std::string target = fresh_target();
  HttpReply first = get(target, "", host());
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_THAT(first.headers["set-cookie"], HasSubstr("HttpOnly"));
  EXPECT_THAT(first.headers["set-cookie"], HasSubstr("SameSite=Strict"));
  const auto shell = first.body.find("window.__SHELL__");
  ASSERT_NE(shell, std::string::npos);
  // The shell object has to stand in the page before the module script that starts it.
  EXPECT_LT(shell, first.body.find("<script type=\"module\""));
  const std::string secret = handoff_in(first.body);
  EXPECT_EQ(secret.size(), 32u);
  const std::string cookie = first.headers["set-cookie"].substr(0, first.headers["set-cookie"].find(';'));
  // The cookie's value must not appear in the secret: they are separate proofs, and the bridge
  // asks for both.
  EXPECT_EQ(secret.find(cookie.substr(cookie.find('=') + 1)), std::string::npos);

  // Used once: the same address is refused, with or without the cookie.
  EXPECT_EQ(get(target, "", host()).status, 403);
  // A spent token is refused even beside a valid cookie; the server does not fall back on the
  // cookie when a token is given.
  EXPECT_EQ(get(target, cookie, host()).status, 403);
  // The cookie still serves the page (a reload), which never carries a secret.
  HttpReply reload = get("/", cookie, host());
  EXPECT_EQ(reload.status, 200);
  // Empty rather than "(none)": the handoff line is still in the page, only without a value.
  EXPECT_EQ(handoff_in(reload.body), "");
  EXPECT_EQ(get("/index.html", cookie, host()).status, 200);

  // Another address gives another session.
  EXPECT_NE(login().secret, secret);
}

TEST_F(BrowserServerTest, TokenIsSpentOnlyByLoadingTheStartPage) {
  const std::string target = fresh_target();
  // Drops the slash and leaves "?token=...", to be put behind other paths.
  const std::string query = target.substr(1);
  EXPECT_EQ(get("/app.js" + query, "", host()).status, 403);
  EXPECT_EQ(get("/" + query, "", host(), http::verb::post).status, 403);
  EXPECT_EQ(get("/" + query, "", "evil.test:" + std::to_string(port_)).status, 403);
  // Succeeds only if the wrong path, the wrong method and the foreign host above left the token
  // unspent.
  EXPECT_EQ(get(target, "", host()).status, 200);
}

TEST_F(BrowserServerTest, OnlyTheNewestUnusedAddressesStayValid) {
  const std::string oldest = fresh_target();
  std::vector<std::string> newer;
  // With the first one this makes nine unused addresses; eight are kept, so exactly the oldest
  // falls out.
  for (int i = 0; i < 8; ++i) newer.push_back(fresh_target());
  EXPECT_EQ(get(oldest, "", host()).status, 403);
  // Loading one address must not spend the others.
  for (const std::string& target : newer) EXPECT_EQ(get(target, "", host()).status, 200) << target;
}

TEST_F(BrowserServerTest, PageFilesNeedTheCookie) {
  const std::string cookie = login().cookie;
  // "localhost" with the right port is accepted as a host just like 127.0.0.1.
  HttpReply script = get("/app.js", cookie, "localhost:" + std::to_string(port_));
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.headers["content-type"], "text/javascript; charset=utf-8");
  EXPECT_EQ(get("/icon.png", cookie, host()).headers["content-type"], "image/png");
  EXPECT_EQ(get("/missing.js", cookie, host()).status, 404);
  // With the cookie a POST gets 405; without it, as in the token test, 403. Access is decided
  // before the method is looked at.
  EXPECT_EQ(get("/", cookie, host(), http::verb::post).status, 405);
}

TEST_F(BrowserServerTest, ForeignHostIsRefusedEvenWithTheCookie) {
  const std::string cookie = login().cookie;
  const std::string port = std::to_string(port_);
  // A foreign name, a missing port, a wrong port, no header at all, and the right host with more
  // behind it, which a comparison of the beginning alone would let through.
  const std::vector<std::string> hosts = {"evil.test:" + port, "127.0.0.1", "127.0.0.1:1", "localhost", "",
                                          "127.0.0.1:" + port + ".evil.test"};
  for (const std::string& bad : hosts) {
    EXPECT_EQ(get("/", cookie, bad).status, 403) << bad;
  }
}

TEST_F(BrowserServerTest, BridgeUpgradeNeedsCookieHostAndOrigin) {
  const Login session = login();
  const std::string attach = R"({"attach":")" + session.secret + R"("})";
  const std::string port = std::to_string(port_);
  struct Case {
    std::string cookie, origin, host;
  };
  // Each case has one thing wrong: a foreign origin, none, another port of the same address, no
  // cookie, or a foreign host. The secret is right throughout, so the refusal must come from the
  // upgrade request.
  for (const Case& c : std::vector<Case>{{session.cookie, "http://evil.test", host()},
                                         {session.cookie, "", host()},
                                         {session.cookie, "http://127.0.0.1:" + std::to_string(port_ + 1), host()},
                                         {"", origin(), host()},
                                         {session.cookie, origin(), "evil.test:" + port}}) {
    int status = 0;
    EXPECT_EQ(open_bridge(c.cookie, c.origin, c.host, attach, &status), nullptr) << c.origin << " " << c.host;
    EXPECT_EQ(status, 403);
  }
  EXPECT_NE(open_bridge(session.cookie, "http://localhost:" + port, "localhost:" + port, attach), nullptr);
}

TEST_F(BrowserServerTest, CookieAloneOpensNoBridge) {
  const Login session = login();
  // An empty secret, a wrong one, the cookie's value in its place, a call before attaching, and
  // text that is no JSON.
  const std::vector<std::string> first_messages = {
      R"({"attach":""})",
      R"({"attach":"00000000000000000000000000000000"})",
      R"({"attach":")" + session.cookie.substr(session.cookie.find('=') + 1) + R"("})",
      R"({"id":1,"cmd":"echo","args":{"v":"hi"}})",
      "not json",
  };
  for (const std::string& message : first_messages) {
    auto page = open_bridge(session.cookie, origin(), host(), message);
    ASSERT_NE(page, nullptr) << message;
    // A well-formed call follows the bad first message. Were it answered, close_code would read a
    // message and give -1 instead of the policy code.
    page->send(R"({"id":2,"cmd":"echo","args":{"v":"hi"}})");
    EXPECT_EQ(close_code(*page), static_cast<int>(websocket::close_code::policy_error)) << message;
  }
  // Saying nothing ends the same way once the deadline has passed.
  auto silent = open_bridge(session.cookie, origin(), host(), "");
  ASSERT_NE(silent, nullptr);
  beast::flat_buffer buffer;
  beast::error_code error;
  // Blocks until the server acts. A message would leave the error empty, so only an ended bridge
  // passes.
  silent->ws.read(buffer, error);
  EXPECT_TRUE(error) << "a bridge without a session secret stayed open";

  // The failed attempts did not use up the session: its real secret still attaches.
  auto page = open_page(session);
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":3,"cmd":"echo","args":{"v":"hi"}})");
  EXPECT_EQ(page->read(), R"({"id":3,"ok":"hi"})");
}

TEST_F(BrowserServerTest, CallsAreAnsweredOnTheServerThreadAndBadMessagesDropped) {
  auto page = open_page();
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"hi"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"hi"})");
  page->send(R"({"id":2,"cmd":"fail"})");
  EXPECT_EQ(page->read(), R"({"id":2,"err":"it failed"})");
  page->send(R"({"id":3,"cmd":"get_profile","args":{}})");
  EXPECT_EQ(page->read(), R"({"id":3,"err":"Command get_profile not found"})");
  // This message and the next have no id to answer to. That the next thing read is the reply to 4
  // shows both were dropped and the bridge stayed open.
  page->send("this is not json");
  page->send(R"({"cmd":"echo","args":{"v":"no id"}})");
  page->send(R"({"id":4,"cmd":"where"})");
  EXPECT_EQ(page->read(), R"({"id":4,"ok":"server thread"})");
  // One level beyond what a call may nest. The id stands first in the text, so it can be recovered
  // and the error addressed to call 6.
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  page->send(R"({"id":6,"cmd":"echo","args":{"v":)" + too_deep + "}}");
  EXPECT_THAT(page->read(), HasSubstr(R"({"id":6,"err":"the call could not be read: )"));
  // The "shell:" prefix gives no special answer: a name nobody handles is reported like any other.
  page->send(R"({"id":5,"cmd":"shell:dialog.ask","args":{}})");
  EXPECT_EQ(page->read(), R"({"id":5,"err":"Command shell:dialog.ask not found"})");
}

TEST_F(BrowserServerTest, RepliesAndEventsKeepTheOrderTheyWereProducedIn) {
  auto page = open_page();
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":9,"cmd":"burst"})");
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(page->read(), R"({"event":"tick","payload":)" + std::to_string(i) + "}");
  }
  // The worker replied after tick 49 and before tick 50, and the reply must arrive in that place
  // although events can share a batch.
  EXPECT_EQ(page->read(), R"({"id":9,"ok":"done"})");
  EXPECT_EQ(page->read(), R"({"event":"tick","payload":50})");
}

TEST_F(BrowserServerTest, EventsReachEveryConnectedPage) {
  const Login session = login();
  auto first = open_page(session);
  // A login of its own puts the second page in another session; events are not tied to one.
  auto second = open_page(login());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // A round trip on each makes sure both are attached before the event.
  first->send(R"({"id":1,"cmd":"echo","args":{"v":"a"}})");
  second->send(R"({"id":1,"cmd":"echo","args":{"v":"b"}})");
  EXPECT_EQ(first->read(), R"({"id":1,"ok":"a"})");
  EXPECT_EQ(second->read(), R"({"id":1,"ok":"b"})");
  hub_->emit("connection-status", R"({"connected":true})");
  EXPECT_EQ(first->read(), R"({"event":"connection-status","payload":{"connected":true}})");
  EXPECT_EQ(second->read(), R"({"event":"connection-status","payload":{"connected":true}})");
}

TEST_F(BrowserServerTest, FolderRequestsAreAnsweredByThePage) {
  BrowserDialogs dialogs(hub_);
  std::promise<std::optional<std::string>> nobody;
  // With no page attached the request is answered with no folder at once, instead of waiting for
  // someone to come.
  dialogs.pick_folder("Choose", [&](std::optional<std::string> path) { nobody.set_value(path); });
  EXPECT_EQ(nobody.get_future().get(), std::nullopt);

  auto page = open_page();
  ASSERT_NE(page, nullptr);
  // The round trip proves the page is attached; a request made earlier could find nobody to ask.
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"ready"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"ready"})");

  std::promise<std::optional<std::string>> chosen;
  dialogs.pick_folder("Select Log Folder", [&](std::optional<std::string> path) { chosen.set_value(path); });
  auto request = json::parse(page->read());
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->find("event")->text, "shell:pick-folder");
  const json::Node& payload = *request->find("payload");
  EXPECT_EQ(payload.find("title")->text, "Select Log Folder");
  // The request's number as text; it goes back into the answer below without quotes, as a JSON
  // number.
  const std::string id = payload.find("request")->text;

  page->send(R"({"id":2,"cmd":"shell:pick-folder-answer","args":{"request":)" + id + R"(,"path":"/tmp/logs"}})");
  EXPECT_EQ(page->read(), R"({"id":2,"ok":null})");
  EXPECT_EQ(chosen.get_future().get(), std::optional<std::string>("/tmp/logs"));
  // An answered request is forgotten, so a second answer is an error. Running the callback again
  // would also set the promise twice, which throws.
  page->send(R"({"id":3,"cmd":"shell:pick-folder-answer","args":{"request":)" + id + R"(,"path":null}})");
  EXPECT_THAT(page->read(), HasSubstr(R"("id":3,"err")"));
}

TEST_F(BrowserServerTest, OpenFolderRequestsEndWhenTheLastPageLeaves) {
  auto page = open_page();
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"ready"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"ready"})");
  std::promise<std::optional<std::string>> chosen;
  // The dialogs object is gone at the end of this line, so the open request must not depend on it.
  BrowserDialogs(hub_).pick_folder("Choose", [&](std::optional<std::string> path) { chosen.set_value(path); });
  // Makes sure the page holds the open request before it leaves.
  EXPECT_THAT(page->read(), HasSubstr("shell:pick-folder"));
  page->ws.close(websocket::close_code::normal);
  EXPECT_EQ(chosen.get_future().get(), std::nullopt);
}

TEST_F(BrowserServerTest, AttachingPageGetsTheSessionSoFarBeforeLiveMessages) {
  // No page is attached yet, so whatever reaches one later has been kept by the hub.
  hub_->emit("mud-status", R"("connected")");
  hub_->emit_line(telnet::LineForPage(telnet::ConnectionEvent{telnet::ConnectionEvent::Line{1, {}}}));
  // The sent command and the sound below are missing from the expected replay: a page that
  // attaches later must not see the one or play the other.
  hub_->emit("command-sent", R"("hunter2")");
  hub_->emit("play-sound", R"("/sounds/bell.wav")");
  hub_->emit("echo-mode", "true");
  {
    auto typing = open_page();
    ASSERT_NE(typing, nullptr);
    // Three, because no command has been remembered yet: the line, the status and the echo mode.
    for (int i = 0; i < 3; ++i) (void)typing->read();  // the replay so far
    typing->send(R"({"id":1,"cmd":"shell:remember-command","args":{"line":"look"}})");
    EXPECT_EQ(typing->read(), R"({"id":1,"ok":null})");
    // Without a "line" the call fails, and nothing is added to the history expected below.
    typing->send(R"({"id":2,"cmd":"shell:remember-command","args":{}})");
    EXPECT_THAT(typing->read(), HasSubstr(R"("id":2,"err")"));
  }
  // The replay has an order of its own: the history, then the lines, then the last states marked
  // "replayed". The status comes after the line although it was emitted first.
  const std::vector<std::string> replay = {
      R"({"event":"command-history","payload":["look"]})",
      R"({"event":"mud-output","lines":[[1,[]]]})",
      R"({"event":"mud-status","payload":"connected","replayed":true})",
      R"({"event":"echo-mode","payload":true,"replayed":true})",
  };
  // Twice, because handing the replay to one page must not use it up for the next.
  for (int reload = 0; reload < 2; ++reload) {
    auto page = open_page();
    ASSERT_NE(page, nullptr);
    // Sent straight after attaching; its answer still has to come behind the whole replay.
    page->send(R"({"id":1,"cmd":"echo","args":{"v":"live"}})");
    for (const std::string& message : replay) EXPECT_EQ(page->read(), message);
    EXPECT_EQ(page->read(), R"({"id":1,"ok":"live"})");
  }
}

// A server whose connection limits are small enough to reach.
class BrowserServerLimitsTest : public BrowserServerTest {
 protected:
  // Four connections in all, of which two silent ones get the full time to speak.
  void SetUp() override { start({4, 2}); }

  // A connection that sends nothing, from `source`.
  tcp::socket idle_connection(const std::string& source = "127.0.0.1") {
    tcp::socket socket(client_io_);
    socket.open(tcp::v4());
    // Binding before connecting fixes the source address the server sees; port 0 leaves the port
    // to the system.
    socket.bind(tcp::endpoint(asio::ip::make_address(source), 0));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    return socket;
  }

  // A page whose bridge the server has taken in (a call went both ways).
  std::unique_ptr<Page> attached_page() {
    auto page = open_page();
    if (!page) return page;
    page->send(R"({"id":0,"cmd":"echo","args":{"v":"attached"}})");
    EXPECT_EQ(page->read(), R"({"id":0,"ok":"attached"})");
    return page;
  }

  // Waits until the server ends the connection.
  static bool closed_by_server(tcp::socket& socket) {
    char byte;
    beast::error_code error;
    // The server sends nothing unasked here, so the read waits until the connection ends. An
    // orderly end and a reset both count; a received byte does not.
    socket.read_some(asio::buffer(&byte, 1), error);
    return error == asio::error::eof || error == asio::error::connection_reset;
  }

  // Whether the server has not ended the connection yet, without waiting.
  static bool still_open(tcp::socket& socket) {
    pollfd ready{socket.native_handle(), POLLIN, 0};
    // The end of a connection makes its socket readable, so no event means it is open. Unread data
    // would count as ended too, so replies must be read first.
    return ::poll(&ready, 1, 0) == 0;
  }

  // A page, once the server has room for it again (it notices closed connections soon,
  // not at once).
  std::unique_ptr<Page> open_page_when_room() {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until;) {
      try {
        if (auto page = open_page()) return page;
      } catch (const std::exception&) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }

  asio::io_context client_io_;
};

// Silent connections beyond their places must speak within a second, not five: the
// later one is closed first.
TEST_F(BrowserServerLimitsTest, SilentConnectionsBeyondTheirPlacesAreShortLived) {
  auto page = attached_page();
  ASSERT_NE(page, nullptr);
  // The page holds one of the four places and these three fill the rest, so nobody is pushed out
  // for room and only the deadlines decide.
  tcp::socket first = idle_connection();
  tcp::socket second = idle_connection();
  tcp::socket third = idle_connection();
  // Waiting for the third comes first: right after it ends, the other two must still be within
  // their longer deadline.
  EXPECT_TRUE(closed_by_server(third));
  EXPECT_TRUE(still_open(first));
  EXPECT_TRUE(still_open(second));
  EXPECT_TRUE(closed_by_server(first));
  EXPECT_TRUE(closed_by_server(second));

  page->send(R"({"id":1,"cmd":"echo","args":{"v":"still here"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"still here"})");
  EXPECT_NE(open_page_when_room(), nullptr);
}

// With every place taken, a new connection closes the oldest silent one of the source
// that holds the most; a place held by a page is never given up.
TEST_F(BrowserServerLimitsTest, ANewConnectionClosesASilentOneOfTheBusiestSource) {
  auto page = attached_page();
  ASSERT_NE(page, nullptr);
  tcp::socket a = idle_connection("127.0.0.2");
  tcp::socket b1 = idle_connection("127.0.0.3");
  tcp::socket b2 = idle_connection("127.0.0.3");
  tcp::socket c = idle_connection();
  EXPECT_TRUE(closed_by_server(b1));
  EXPECT_TRUE(still_open(a));
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"still here"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"still here"})");
}

TEST_F(BrowserServerLimitsTest, OpenConnectionsAreCapped) {
  std::vector<std::unique_ptr<Page>> pages;
  for (int i = 0; i < 4; ++i) {
    // Each page also needs a short-lived connection for its login. With three bridges open that
    // takes the last place, so the fourth bridge may have to wait until it is free again.
    pages.push_back(open_page_when_room());
    ASSERT_NE(pages.back(), nullptr);
    // The round trip shows the bridge is attached, which is what protects its place.
    pages.back()->send(R"({"id":1,"cmd":"echo","args":{"v":"in"}})");
    EXPECT_EQ(pages.back()->read(), R"({"id":1,"ok":"in"})");
  }
  // Every place is held by a page: a new connection is closed at once.
  tcp::socket fifth = idle_connection();
  EXPECT_TRUE(closed_by_server(fifth));
  // Giving up one bridge frees the place for the page opened below.
  pages.back()->ws.close(websocket::close_code::normal);
  pages.pop_back();
  EXPECT_NE(open_page_when_room(), nullptr);
}

TEST_F(BrowserServerLimitsTest, IdleKeepAliveConnectionsMakeRoomOldestFirst) {
  Login session = login();
  auto page = open_page(session);
  ASSERT_NE(page, nullptr);
  // A page file fetched on a connection that stays open afterwards.
  auto fetch = [&](tcp::socket& socket) {
    // The stream takes the socket over for the request and hands it back below; otherwise its
    // destructor would close the connection this test wants to keep.
    beast::tcp_stream stream(std::move(socket));
    http::request<http::string_body> req{http::verb::get, "/index.html", 11};
    req.set(http::field::host, host());
    req.set(http::field::cookie, session.cookie);
    req.keep_alive(true);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    socket = stream.release_socket();
    return static_cast<int>(res.result_int());
  };
  std::vector<tcp::socket> kept;
  // Three idle connections and the page's bridge make up the four places.
  for (int i = 0; i < 3; ++i) {
    kept.push_back(idle_connection());
    ASSERT_EQ(fetch(kept.back()), 200);
  }
  // Every place is taken: the next connection closes the oldest idle one, then the next.
  tcp::socket fourth = idle_connection();
  EXPECT_EQ(fetch(fourth), 200);
  EXPECT_TRUE(closed_by_server(kept[0]));
  EXPECT_TRUE(still_open(kept[1]));
  // The places are now held by the bridge, kept[1], kept[2] and `fourth`, so kept[1] is the oldest
  // idle one.
  tcp::socket fifth = idle_connection();
  EXPECT_EQ(fetch(fifth), 200);
  EXPECT_TRUE(closed_by_server(kept[1]));
  EXPECT_TRUE(still_open(kept[2]));
  // The bridge is never closed for room.
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"still here"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"still here"})");
}

// The limits of a process allowed 1,024 open files: 128 places, 32 with the full
// deadline, 8 of those from one source.
class BrowserServerCrowdTest : public BrowserServerLimitsTest {
 protected:
  void SetUp() override { start(connection_limits_for(1024)); }
};

// Keeps `count` connections from 127.0.0.1 open that never send anything, opening a new
// one whenever the server closes one, as a hostile local program would.
class SilentCrowd {
 public:
  SilentCrowd(unsigned short port, int count) : port_(port) {
    // All connections are made before the thread starts, so the crowd stands when the constructor
    // returns. From then until the join only the thread touches fds_.
    for (int i = 0; i < count; ++i) fds_.push_back(connect_silently());
    thread_ = std::thread([this] {
      while (!stop_) {
        for (int& fd : fds_) {
          pollfd ready{fd, POLLIN, 0};
          char byte;
          // Readable with nothing to receive means the server ended the connection, in order or by
          // a reset. The slot is refilled at once, so the number held stays the same.
          if (::poll(&ready, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
            ::close(fd);
            fd = connect_silently();
            ++reopened_;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~SilentCrowd() {
    stop_ = true;
    // Joined before the sockets are closed, or the thread could take the closing for the server's
    // and open new ones.
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  int reopened() const { return reopened_; }

 private:
  int connect_silently() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
  }

  unsigned short port_;
  std::vector<int> fds_;
  // Atomic, like the counter below, because the test's thread and the crowd's thread both use
  // them.
  std::atomic<bool> stop_{false};
  std::atomic<int> reopened_{0};
  std::thread thread_;
};

TEST_F(BrowserServerCrowdTest, APageReloadsWhileFortySilentConnectionsAreHeld) {
  Login session = login();
  auto first = open_page(session);
  ASSERT_NE(first, nullptr);
  // Forty is more than the 32 silent places and far more than the 8 for one source. The page
  // connects from the same address as the crowd, so it cannot be told apart by source.
  SilentCrowd crowd(port_, 40);
  // Past the full deadline the server has closed silent connections and the crowd has
  // opened new ones, so it keeps every place it can.
  ASSERT_TRUE(wait_for([&] { return crowd.reopened() >= 40; }, std::chrono::seconds(30)));

  // Destroying the page drops its connection without a closing handshake.
  first.reset();  // the tab reloads: its page, then its bridge again
  HttpReply start_page;
  // The reload brings only its cookie. Being closed for room would make get() throw, so that is
  // caught as a failure here.
  ASSERT_NO_THROW(start_page = get("/index.html", session.cookie, host()));
  EXPECT_EQ(start_page.status, 200);
  // The secret from the first load attaches again: unlike the token in the address, it is not used
  // up.
  auto again = open_page(session);
  ASSERT_NE(again, nullptr);
  again->send(R"({"id":1,"cmd":"echo","args":{"v":"reloaded"}})");
  EXPECT_EQ(again->read(), R"({"id":1,"ok":"reloaded"})");
}

// One source's silent connections beyond its share must speak within a second.
TEST_F(BrowserServerCrowdTest, SilentConnectionsBeyondASourcesShareAreShortLived) {
  std::vector<tcp::socket> held;
  // Eight is one source's share, so the ninth gets the short deadline.
  for (int i = 0; i < 9; ++i) held.push_back(idle_connection("127.0.0.2"));
  tcp::socket other_source = idle_connection("127.0.0.3");
  // Waiting for the ninth first lets the short deadline pass; the eight within the share must have
  // outlived it.
  EXPECT_TRUE(closed_by_server(held[8]));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(still_open(held[i])) << i;
  // Another source has a share of its own, and ten silent connections are well below the 32
  // allowed in all.
  EXPECT_TRUE(still_open(other_source));
}

TEST(ConnectionLimits, AQuarterOfTheOpenFileLimitWithinBounds) {
  struct Case {
    std::size_t files, total, unauthenticated, per_source;
  };
  // Each limit is a quarter of the one before, within bounds: 256 files give 64, 16 and 4. For
  // 1024 the quarter of 256 is cut to 128. For 20 the quarter of 5 is raised to 8, and the last
  // limit does not drop below 2.
  for (const Case& c : std::vector<Case>{
           {1024, 128, 32, 8}, {1048576, 128, 32, 8}, {256, 64, 16, 4}, {128, 32, 8, 2}, {20, 8, 2, 2}}) {
    const ConnectionLimits limits = connection_limits_for(c.files);
    EXPECT_EQ(limits.total, c.total) << c.files;
    EXPECT_EQ(limits.unauthenticated, c.unauthenticated) << c.files;
    EXPECT_EQ(limits.unauthenticated_per_source, c.per_source) << c.files;
  }
}

}  // namespace
}  // namespace korvath::shell
