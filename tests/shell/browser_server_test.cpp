#include "shell/browser_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <deque>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace korvath::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using ::testing::HasSubstr;

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

class BrowserServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = BrowserServer::start(io_, 0, hub_, [this](CommandCall call) { return dispatch(std::move(call)); });
    ASSERT_TRUE(started.ok()) << started.error();
    server_ = std::move(*started);
    port_ = server_->port();
    io_thread_ = std::thread([this] { io_.run(); });
    io_thread_id_ = io_thread_.get_id();
  }

  void TearDown() override {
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
      workers_.emplace_back([this, respond = call.respond] {
        for (int i = 0; i < 50; ++i) hub_->emit("tick", std::to_string(i));
        respond(true, "\"done\"");
        hub_->emit("tick", "50");
      });
    } else {
      return false;
    }
    return true;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  HttpReply get(const std::string& target, const std::string& cookie, const std::string& host_header,
                http::verb method = http::verb::get) {
    asio::io_context client;
    beast::tcp_stream stream(client);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::string_body> req{method, target, 11};
    if (!host_header.empty()) req.set(http::field::host, host_header);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    HttpReply reply{static_cast<int>(res.result_int()), {}, res.body()};
    for (const auto& field : res) {
      std::string name(field.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      reply.headers[name] = std::string(field.value());
    }
    return reply;
  }

  // Logs in with the launch token and answers the cookie ("name=value").
  std::string login() {
    const std::string address = server_->address();
    HttpReply reply = get(address.substr(address.find('/', 7)), "", host());
    EXPECT_EQ(reply.status, 303);
    const std::string set_cookie = reply.headers["set-cookie"];
    return set_cookie.substr(0, set_cookie.find(';'));
  }

  struct Page {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};

    std::deque<std::string> received;

    void send(const std::string& text) { ws.write(asio::buffer(text)); }
    // The next message; the server delivers them in arrays.
    std::string read() {
      while (received.empty()) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        auto batch = nlohmann::ordered_json::parse(beast::buffers_to_string(buffer.data()));
        EXPECT_TRUE(batch.is_array() && !batch.empty());
        for (const auto& message : batch) received.push_back(message.dump());
      }
      std::string next = std::move(received.front());
      received.pop_front();
      return next;
    }
  };

  // Opens the bridge; answers the HTTP status of a refused upgrade through `status`.
  std::unique_ptr<Page> open_bridge(const std::string& cookie, const std::string& origin_header,
                                    const std::string& host_header, int* status = nullptr) {
    auto page = std::make_unique<Page>();
    beast::get_lowest_layer(page->ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    page->ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
      if (!cookie.empty()) req.set(http::field::cookie, cookie);
      if (!origin_header.empty()) req.set(http::field::origin, origin_header);
    }));
    websocket::response_type res;
    beast::error_code error;
    page->ws.handshake(res, host_header, "/bridge", error);
    if (status) *status = static_cast<int>(res.result_int());
    if (error) return nullptr;
    return page;
  }

  asio::io_context io_;
  std::shared_ptr<BrowserHub> hub_ = std::make_shared<BrowserHub>();
  std::unique_ptr<BrowserServer> server_;
  unsigned short port_ = 0;
  std::thread io_thread_;
  std::thread::id io_thread_id_;
  std::vector<std::thread> workers_;
};

TEST_F(BrowserServerTest, AddressIsLoopbackWithA128BitToken) {
  const std::string address = server_->address();
  const std::string prefix = "http://127.0.0.1:" + std::to_string(port_) + "/?token=";
  ASSERT_TRUE(address.starts_with(prefix));
  const std::string token = address.substr(prefix.size());
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(BrowserServerTest, RequestsWithoutTokenOrCookieAreRefused) {
  for (const std::string target :
       {"/", "/index.html", "/app.js", "/?token=", "/?token=00000000000000000000000000000000"}) {
    HttpReply reply = get(target, "", host());
    EXPECT_EQ(reply.status, 403) << target;
    EXPECT_EQ(reply.body, "Forbidden") << target;
  }
  const std::string cookie = login();
  EXPECT_EQ(get("/", cookie.substr(0, cookie.find('=') + 1) + "wrong", host()).status, 403);
}

TEST_F(BrowserServerTest, TokenGivesAStrictHttpOnlyCookieThatServesThePage) {
  const std::string address = server_->address();
  HttpReply login_reply = get(address.substr(address.find('/', 7)), "", host());
  ASSERT_EQ(login_reply.status, 303);
  EXPECT_EQ(login_reply.headers["location"], "/");
  EXPECT_THAT(login_reply.headers["set-cookie"], HasSubstr("HttpOnly"));
  EXPECT_THAT(login_reply.headers["set-cookie"], HasSubstr("SameSite=Strict"));
  const std::string cookie = login_reply.headers["set-cookie"].substr(0, login_reply.headers["set-cookie"].find(';'));

  HttpReply index = get("/", cookie, host());
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
  const auto shell = index.body.find("window.__SHELL__");
  ASSERT_NE(shell, std::string::npos);
  EXPECT_LT(shell, index.body.find("<script type=\"module\""));

  HttpReply script = get("/app.js", cookie, "localhost:" + std::to_string(port_));
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.headers["content-type"], "text/javascript; charset=utf-8");
  EXPECT_EQ(get("/icon.png", cookie, host()).headers["content-type"], "image/png");
  EXPECT_EQ(get("/missing.js", cookie, host()).status, 404);
  EXPECT_EQ(get("/", cookie, host(), http::verb::post).status, 405);
}

TEST_F(BrowserServerTest, ForeignHostIsRefusedEvenWithTheCookie) {
  const std::string cookie = login();
  const std::string port = std::to_string(port_);
  const std::vector<std::string> hosts = {"evil.test:" + port, "127.0.0.1", "127.0.0.1:1", "localhost", "",
                                          "127.0.0.1:" + port + ".evil.test"};
  for (const std::string& bad : hosts) {
    EXPECT_EQ(get("/", cookie, bad).status, 403) << bad;
  }
  const std::string address = server_->address();
  EXPECT_EQ(get(address.substr(address.find('/', 7)), "", "evil.test:" + port).status, 403);
}

TEST_F(BrowserServerTest, RedirectNeverLeavesTheServer) {
  const std::string address = server_->address();
  const std::string query = address.substr(address.find('?'));
  EXPECT_EQ(get("//evil.test/" + query, "", host()).headers["location"], "/");
  EXPECT_EQ(get("/\\evil.test" + query, "", host()).headers["location"], "/");
  EXPECT_EQ(get("/app.js" + query, "", host()).headers["location"], "/app.js");
}

TEST_F(BrowserServerTest, BridgeUpgradeNeedsCookieHostAndOrigin) {
  const std::string cookie = login();
  int status = 0;
  EXPECT_EQ(open_bridge(cookie, "http://evil.test", host(), &status), nullptr);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(open_bridge(cookie, "", host(), &status), nullptr);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(open_bridge(cookie, "http://127.0.0.1:" + std::to_string(port_ + 1), host(), &status), nullptr);
  EXPECT_EQ(open_bridge("", origin(), host(), &status), nullptr);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(open_bridge(cookie, origin(), "evil.test:" + std::to_string(port_), &status), nullptr);
  EXPECT_EQ(status, 403);
  EXPECT_NE(open_bridge(cookie, origin(), host()), nullptr);
  EXPECT_NE(open_bridge(cookie, "http://localhost:" + std::to_string(port_), "localhost:" + std::to_string(port_)), nullptr);
}

TEST_F(BrowserServerTest, CallsAreAnsweredOnTheServerThreadAndBadMessagesDropped) {
  auto page = open_bridge(login(), origin(), host());
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"hi"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"hi"})");
  page->send(R"({"id":2,"cmd":"fail"})");
  EXPECT_EQ(page->read(), R"({"id":2,"err":"it failed"})");
  page->send(R"({"id":3,"cmd":"get_profile","args":{}})");
  EXPECT_EQ(page->read(), R"({"id":3,"err":"Command get_profile not found"})");
  page->send("this is not json");
  page->send(R"({"cmd":"echo","args":{"v":"no id"}})");
  page->send(R"({"id":4,"cmd":"where"})");
  EXPECT_EQ(page->read(), R"({"id":4,"ok":"server thread"})");
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  page->send(R"({"id":6,"cmd":"echo","args":{"v":)" + too_deep + "}}");
  EXPECT_THAT(page->read(), HasSubstr(R"({"id":6,"err":"the call could not be read: )"));
  page->send(R"({"id":5,"cmd":"shell:dialog.ask","args":{}})");
  EXPECT_EQ(page->read(), R"({"id":5,"err":"Command shell:dialog.ask not found"})");
}

TEST_F(BrowserServerTest, RepliesAndEventsKeepTheOrderTheyWereProducedIn) {
  auto page = open_bridge(login(), origin(), host());
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":9,"cmd":"burst"})");
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(page->read(), R"({"event":"tick","payload":)" + std::to_string(i) + "}");
  }
  EXPECT_EQ(page->read(), R"({"id":9,"ok":"done"})");
  EXPECT_EQ(page->read(), R"({"event":"tick","payload":50})");
}

TEST_F(BrowserServerTest, EventsReachEveryConnectedPage) {
  const std::string cookie = login();
  auto first = open_bridge(cookie, origin(), host());
  auto second = open_bridge(cookie, origin(), host());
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
  dialogs.pick_folder("Choose", [&](std::optional<std::string> path) { nobody.set_value(path); });
  EXPECT_EQ(nobody.get_future().get(), std::nullopt);

  auto page = open_bridge(login(), origin(), host());
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"ready"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"ready"})");

  std::promise<std::optional<std::string>> chosen;
  dialogs.pick_folder("Select Log Folder", [&](std::optional<std::string> path) { chosen.set_value(path); });
  auto request = json::parse(page->read());
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->find("event")->text, "shell:pick-folder");
  const json::Node& payload = *request->find("payload");
  EXPECT_EQ(payload.find("title")->text, "Select Log Folder");
  const std::string id = payload.find("request")->text;

  page->send(R"({"id":2,"cmd":"shell:pick-folder-answer","args":{"request":)" + id + R"(,"path":"/tmp/logs"}})");
  EXPECT_EQ(page->read(), R"({"id":2,"ok":null})");
  EXPECT_EQ(chosen.get_future().get(), std::optional<std::string>("/tmp/logs"));
  page->send(R"({"id":3,"cmd":"shell:pick-folder-answer","args":{"request":)" + id + R"(,"path":null}})");
  EXPECT_THAT(page->read(), HasSubstr(R"("id":3,"err")"));
}

TEST_F(BrowserServerTest, OpenFolderRequestsEndWhenTheLastPageLeaves) {
  auto page = open_bridge(login(), origin(), host());
  ASSERT_NE(page, nullptr);
  page->send(R"({"id":1,"cmd":"echo","args":{"v":"ready"}})");
  EXPECT_EQ(page->read(), R"({"id":1,"ok":"ready"})");
  std::promise<std::optional<std::string>> chosen;
  BrowserDialogs(hub_).pick_folder("Choose", [&](std::optional<std::string> path) { chosen.set_value(path); });
  EXPECT_THAT(page->read(), HasSubstr("shell:pick-folder"));
  page->ws.close(websocket::close_code::normal);
  EXPECT_EQ(chosen.get_future().get(), std::nullopt);
}

}  // namespace
}  // namespace korvath::shell
