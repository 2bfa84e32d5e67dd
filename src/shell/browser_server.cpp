#include "shell/browser_server.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/resource.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <iostream>
#include <list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "json/writer.h"
#include "shell/page_files.h"
#include "shell/shell_script.h"

namespace korvath::shell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kBridgePath = "/bridge";
// How long a connection that has shown the cookie may wait between requests.
constexpr auto kHttpIdle = std::chrono::seconds(30);
// The unused printed addresses that stay valid, newest first.
constexpr std::size_t kOpenTokens = 8;
// The largest first bridge message: {"attach":SECRET}.
constexpr std::size_t kAttachMaxMessage = 1024;
constexpr std::string_view kRefused =
    "This address has been used already, or it is not one that korvath printed. Each address "
    "korvath prints opens one tab once; for a fresh one send korvath SIGUSR1 (kill -USR1 PID, "
    "with the process number korvath showed when it started).";
// Messages waiting for a page leave in arrays of about this size: a flood costs the page
// one WebSocket message per burst, yet no single message holds it for long.
constexpr std::size_t kBatchBytes = 256 * 1024;

Result<std::string> random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    return make_error("no random bytes for the launch token");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Programs the back end starts never inherit the page's sockets.
void keep_from_children(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

bool same_secret(std::string_view given, std::string_view expected) {
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

// The value of `name` in a Cookie header ("a=1; b=2"), if present.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

// The value of `name` in a query string ("a=1&b=2"), if present.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

bool is_start_page(std::string_view path) { return path == "/" || path == "/index.html"; }

// Compares with every entry, so the time taken says nothing about which one matched.
std::optional<std::size_t> find_secret(const auto& secrets, std::string_view given) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < secrets.size(); ++i) {
    if (same_secret(given, secrets[i])) found = i;
  }
  return found;
}

}  // namespace

ConnectionLimits connection_limits_for(std::size_t max_files) {
  const std::size_t total = std::clamp<std::size_t>(max_files / 4, 8, 128);
  const std::size_t unauthenticated = std::max<std::size_t>(total / 4, 2);
  return {total, unauthenticated, std::max<std::size_t>(unauthenticated / 4, 2)};
}

ConnectionLimits process_connection_limits() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return connection_limits_for(1024);
  return connection_limits_for(files.rlim_cur);
}

struct BrowserServer::State : std::enable_shared_from_this<BrowserServer::State> {
  State(asio::io_context& io) : io(io), acceptor(io) {}

  asio::io_context& io;
  tcp::acceptor acceptor;
  unsigned short port = 0;
  std::deque<std::string> tokens;     // unused printed tokens, oldest first
  std::vector<std::string> sessions;  // the session secrets handed to pages
  std::string cookie_name;
  std::string cookie_secret;
  std::shared_ptr<BrowserHub> hub;
  CallHandler handler;
  ConnectionLimits limits;
  std::size_t open = 0;
  std::size_t unauthenticated = 0;
  std::map<asio::ip::address, std::size_t> unauthenticated_from;  // by source address
  bool accept_failing = false;

  // One accepted connection in the counts, for as long as it is served; it counts as
  // unauthenticated (also for its source) until trust().
  class Seat {
   public:
    Seat(std::shared_ptr<State> state, asio::ip::address source) : state_(std::move(state)), source_(source) {
      ++state_->open;
      ++state_->unauthenticated;
      ++state_->unauthenticated_from[source_];
    }
    Seat(Seat&& other) noexcept
        : state_(std::move(other.state_)), source_(other.source_), trusted_(other.trusted_) {}
    Seat& operator=(Seat&&) = delete;
    ~Seat() { release(); }
    void trust() {
      if (!std::exchange(trusted_, true)) leave_unauthenticated();
    }
    bool trusted() const { return trusted_; }
    const asio::ip::address& source() const { return source_; }
    // Leaves the counts (at the end, or early for a connection closed to make room).
    void release() {
      if (!state_) return;
      --state_->open;
      if (!trusted_) leave_unauthenticated();
      state_.reset();
    }
    bool released() const { return !state_; }

   private:
    void leave_unauthenticated() {
      --state_->unauthenticated;
      auto from = state_->unauthenticated_from.find(source_);
      if (--from->second == 0) state_->unauthenticated_from.erase(from);
    }

    std::shared_ptr<State> state_;
    asio::ip::address source_;
    bool trusted_ = false;
  };

  std::size_t unauthenticated_count(const asio::ip::address& source) const {
    auto found = unauthenticated_from.find(source);
    return found == unauthenticated_from.end() ? 0 : found->second;
  }

  // Connections that have shown the cookie and wait for their next request, oldest first.
  // At the limit the oldest is closed to make room: a browser opens a fresh connection
  // for its next request, so a page's idle keep-alive sockets never lock out a new page.
  struct IdleConnection {
    Seat* seat;
    beast::tcp_stream* stream;
  };
  std::list<IdleConnection> idle;
  // Connections that have not sent their first request yet, oldest first: closed to
  // make room for a new connection when they hold the places.
  std::list<IdleConnection> silent;

  // "127.0.0.1:PORT" or "localhost:PORT" after `prefix`.
  bool names_this_server(std::string_view text, std::string_view prefix) const {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    const std::string port_text = std::to_string(port);
    for (std::string_view host : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
      if (text.starts_with(host) && text.substr(host.size()).starts_with(':') &&
          text.substr(host.size() + 1) == port_text) {
        return true;
      }
    }
    return false;
  }

  bool host_allowed(std::string_view host) const { return names_this_server(host, ""); }
  bool origin_allowed(std::string_view origin) const { return names_this_server(origin, "http://"); }

  bool has_cookie(const http::request<http::string_body>& req) const {
    auto it = req.find(http::field::cookie);
    if (it == req.end()) return false;
    auto value = cookie_value(it->value(), cookie_name);
    return value && same_secret(*value, cookie_secret);
  }

  // Spends a printed token; false when it is not one of the unused ones.
  bool take_token(std::string_view given) {
    auto found = find_secret(tokens, given);
    if (!found) return false;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(*found));
    return true;
  }

  http::response<http::string_body> plain(const http::request<http::string_body>& req,
                                          http::status status, std::string_view text) const {
    http::response<http::string_body> res{status, req.version()};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    res.body() = std::string(text);
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    return res;
  }

  // A page file; the start page carries the shell script, with `handoff` in it.
  http::response<http::string_body> page_file(const http::request<http::string_body>& req,
                                              std::string_view path, std::string_view handoff) const {
    auto file = serve_page_file(path);
    if (!file) return plain(req, http::status::not_found, "Not Found");
    http::response<http::string_body> res{http::status::ok, req.version()};
    std::string type(file->content_type);
    if (type.starts_with("text/")) type += "; charset=utf-8";
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "SAMEORIGIN");
    res.body() = file->key == "/index.html" ? with_shell_script(file->body, Transport::Browser, handoff)
                                            : std::move(file->body);
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    return res;
  }

  struct Answer {
    http::response<http::string_body> res;
    bool authenticated = false;
  };

  // The answer to one plain HTTP request (the bridge upgrade is handled by the caller).
  Answer answer(const http::request<http::string_body>& req) {
    std::string_view target = req.target();
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    std::string_view query;
    if (std::size_t q = target.find('?'); q != std::string_view::npos) {
      query = target.substr(q + 1, target.find('#', q) - (q + 1));
    }
    if (auto given = query_value(query, "token")) {
      if (req.method() != http::verb::get || !is_start_page(path) || !take_token(*given)) {
        return {plain(req, http::status::forbidden, kRefused)};
      }
      auto secret = random_hex(16);
      if (!secret.ok()) return {plain(req, http::status::internal_server_error, secret.error())};
      sessions.push_back(*secret);
      Answer page{page_file(req, path, *secret), true};
      page.res.set(http::field::set_cookie, cookie_name + "=" + cookie_secret + "; Path=/; HttpOnly; SameSite=Strict");
      page.res.set("Referrer-Policy", "no-referrer");
      return page;
    }
    if (!has_cookie(req)) return {plain(req, http::status::forbidden, kRefused)};
    if (req.method() != http::verb::get) {
      auto res = plain(req, http::status::method_not_allowed, "Method Not Allowed");
      res.set(http::field::allow, "GET");
      return {std::move(res), true};
    }
    return {page_file(req, path, {}), true};
  }

  asio::awaitable<void> accept_loop() {
    auto self = shared_from_this();
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kTuple);
      if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      if (error) {
        // Out of descriptors and the like: say so once, wait a little instead of spinning.
        if (!std::exchange(accept_failing, true)) {
          std::cerr << "[shell] cannot take a page connection: " << error.message()
                    << "; trying again as connections close" << std::endl;
        }
        asio::steady_timer pause(io, std::chrono::milliseconds(100));
        co_await pause.async_wait(kTuple);
        continue;
      }
      if (std::exchange(accept_failing, false)) std::cerr << "[shell] page connections are taken again" << std::endl;
      beast::error_code peer_error;
      const asio::ip::address source = socket.remote_endpoint(peer_error).address();
      if (peer_error || !make_room()) continue;  // the new connection is closed at once
      keep_from_children(socket.native_handle());
      // Beyond the places for silent connections, or its source's share of them, a
      // connection has less time to show who it is.
      const bool crowded = unauthenticated >= limits.unauthenticated ||
                           unauthenticated_count(source) >= limits.unauthenticated_per_source;
      asio::co_spawn(io, serve_http(Seat(self, source), beast::tcp_stream(std::move(socket)), crowded), asio::detached);
    }
  }

  // Room for one more connection: when every place is taken, the oldest idle
  // keep-alive connection is closed, else the oldest silent one of the source that
  // holds the most. False when every place is held by a connection that has shown who
  // it is or is being answered.
  bool make_room() {
    if (open < limits.total) return true;
    if (!idle.empty()) {
      close_waiting(idle, idle.begin());
      return true;
    }
    std::map<asio::ip::address, std::size_t> held;
    std::optional<asio::ip::address> most;
    for (const IdleConnection& c : silent) {
      const std::size_t count = ++held[c.seat->source()];
      if (!most || count > held[*most]) most = c.seat->source();
    }
    for (auto it = silent.begin(); it != silent.end(); ++it) {
      if (it->seat->source() == most) {
        close_waiting(silent, it);
        return true;
      }
    }
    return false;
  }

  asio::awaitable<void> serve_http(Seat seat, beast::tcp_stream stream, bool crowded) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(64 * 1024);
      stream.expires_after(seat.trusted() ? kHttpIdle : crowded ? kCrowdedDeadline : kUnauthenticatedDeadline);
      std::list<IdleConnection>& waiting_in = seat.trusted() ? idle : silent;
      auto waiting = waiting_in.insert(waiting_in.end(), {&seat, &stream});
      auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, kTuple);
      if (seat.released()) co_return;
      waiting_in.erase(waiting);
      if (read_error) co_return;
      http::request<http::string_body> req = parser.release();
      auto host = req.find(http::field::host);
      if (host == req.end() || !host_allowed(host->value())) {
        co_await write(stream, plain(req, http::status::forbidden, "Forbidden"));
        co_return;
      }
      if (websocket::is_upgrade(req)) {
        auto origin = req.find(http::field::origin);
        std::string_view target = req.target();
        if (target.substr(0, target.find('?')) != kBridgePath || !has_cookie(req) ||
            origin == req.end() || !origin_allowed(origin->value())) {
          co_await write(stream, plain(req, http::status::forbidden, "Forbidden"));
          co_return;
        }
        stream.expires_never();
        co_await serve_bridge(std::move(seat), std::move(stream), std::move(req));
        co_return;
      }
      Answer reply = answer(req);
      // A refused request ends its connection; it never holds a place.
      if (reply.authenticated) seat.trust();
      else reply.res.keep_alive(false);
      const bool keep_alive = reply.res.keep_alive();
      if (!co_await write(stream, std::move(reply.res)) || !keep_alive) co_return;
    }
  }

  // Closes a waiting connection to make room: it leaves the counts at once.
  static void close_waiting(std::list<IdleConnection>& waiting, std::list<IdleConnection>::iterator which) {
    IdleConnection c = *which;
    waiting.erase(which);
    c.seat->release();
    c.stream->cancel();
  }

  static asio::awaitable<bool> write(beast::tcp_stream& stream,
                                     http::response<http::string_body> res) {
    auto [error, bytes] = co_await http::async_write(stream, res, kTuple);
    co_return !error;
  }

  struct Bridge {
    explicit Bridge(beast::tcp_stream stream)
        : ws(std::move(stream)), signal(ws.get_executor()), gather(ws.get_executor()) {}
    websocket::stream<beast::tcp_stream> ws;
    asio::steady_timer signal;
    asio::steady_timer gather;
    std::shared_ptr<BrowserHub::Outbox> outbox;
    bool closed = false;
  };

  // The bridge opens with {"attach":SECRET} naming a session secret, sent within the
  // deadline; anything else closes it with a policy error.
  asio::awaitable<void> serve_bridge(Seat seat, beast::tcp_stream stream, http::request<http::string_body> req) {
    auto bridge = std::make_shared<Bridge>(std::move(stream));
    bridge->ws.set_option(websocket::stream_base::timeout{kUnauthenticatedDeadline, kUnauthenticatedDeadline, false});
    bridge->ws.read_message_max(kAttachMaxMessage);
    // Whole messages, one frame each: the browser handles every frame on its own.
    bridge->ws.auto_fragment(false);
    auto [accept_error] = co_await bridge->ws.async_accept(req, kTuple);
    if (accept_error) co_return;
    beast::flat_buffer buffer;
    auto [attach_error, attach_bytes] = co_await bridge->ws.async_read(buffer, kTuple);
    if (attach_error) co_return;
    auto secret = parse_attach(beast::buffers_to_string(buffer.data()));
    buffer.consume(buffer.size());
    if (!secret || !find_secret(sessions, *secret)) {
      const websocket::close_reason reason(websocket::close_code::policy_error, "no session");
      co_await bridge->ws.async_close(reason, kTuple);
      co_return;
    }
    seat.trust();
    bridge->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    bridge->ws.read_message_max(kBridgeMaxMessage);
    std::weak_ptr<Bridge> weak = bridge;
    bridge->outbox = hub->attach([weak, &io = io] {
      asio::post(io, [weak] {
        if (auto b = weak.lock()) b->signal.cancel();
      });
    });
    asio::co_spawn(io, write_bridge(bridge), asio::detached);
    for (;;) {
      auto [error, bytes] = co_await bridge->ws.async_read(buffer, kTuple);
      if (error) break;
      std::string text = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      handle_message(bridge->outbox, text);
    }
    bridge->closed = true;
    bridge->signal.cancel();
    hub->detach(bridge->outbox);
  }

  // A delivery at a time, so what waits for the page stays in its outbox, counted.
  asio::awaitable<void> write_bridge(std::shared_ptr<Bridge> bridge) {
    while (!bridge->closed) {
      bool more = false;
      std::vector<PageMessage> batch = hub->take(bridge->outbox, kBatchBytes, more);
      if (batch.empty()) {
        bridge->signal.expires_at(asio::steady_timer::time_point::max());
        co_await bridge->signal.async_wait(kTuple);
        continue;
      }
      for (std::size_t next = 0; next < batch.size();) {
        const std::string frame = message_batch(batch, next, kBatchBytes);
        bridge->ws.text(true);
        auto [error, bytes] = co_await bridge->ws.async_write(asio::buffer(frame), kTuple);
        if (error) co_return;
      }
      if (more) continue;
      bridge->gather.expires_after(kBridgeBurstGather);
      co_await bridge->gather.async_wait(kTuple);
    }
  }

  void handle_message(const std::shared_ptr<BrowserHub::Outbox>& outbox, std::string_view text) {
    auto responder = [this, &outbox](uint64_t id) -> Responder {
      return [hub = hub, outbox, id](bool ok, std::string json) { hub->send(outbox, reply_message(id, ok, json)); };
    };
    auto call = parse_bridge_call(text);
    if (!call.ok()) {
      std::cerr << "[shell] dropped an unreadable bridge message: " << call.error() << std::endl;
      if (auto id = leading_call_id(text)) responder(*id)(false, json::quote(unreadable_call_text(call.error())));
      return;
    }
    Responder respond = responder(call->id);
    if (call->cmd.starts_with(kShellPrefix)) {
      shell_operation(*call, respond);
      return;
    }
    route_command(handler, std::move(*call), std::move(respond));
  }

  // The shell's own operations in browser mode: a line for the command history, a line
  // the page showed, and the page's answer to a folder request.
  void shell_operation(const BridgeCall& call, const Responder& respond) {
    if (call.cmd == kRememberCommandCall) {
      remember_command(call, respond);
      return;
    }
    if (call.cmd == kRememberShownCall) {
      if (hub->remember_shown(call.args)) {
        respond(true, "null");
      } else {
        respond(false, json::quote(kUnreadableShownLine));
      }
      return;
    }
    if (call.cmd != "shell:pick-folder-answer") {
      respond(false, json::quote(command_not_found_text(call.cmd)));
      return;
    }
    const json::Node* request = call.args.find("request");
    const json::Node* path = call.args.find("path");
    std::optional<std::string> chosen;
    if (path != nullptr && path->is_string()) chosen = path->text;
    if (request == nullptr || !request->as_u64() || !hub->answer_folder(*request->as_u64(), chosen)) {
      respond(false, json::quote("no folder request is open under that number"));
      return;
    }
    respond(true, "null");
  }

  void remember_command(const BridgeCall& call, const Responder& respond) {
    std::optional<std::string> line = remembered_line(call.args);
    if (!line) {
      respond(false, json::quote("the call names no line"));
      return;
    }
    hub->remember_command(std::move(*line));
    respond(true, "null");
  }
};

BrowserServer::BrowserServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<BrowserServer>> BrowserServer::start(asio::io_context& io,
                                                            unsigned short port,
                                                            std::shared_ptr<BrowserHub> hub,
                                                            CallHandler handler,
                                                            ConnectionLimits limits) {
  auto state = std::make_shared<State>(io);
  state->hub = std::move(hub);
  state->handler = std::move(handler);
  state->limits = limits;
  KORVATH_TRY(state->cookie_secret, random_hex(16));
  beast::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  state->acceptor.open(endpoint.protocol(), error);
  if (!error) state->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) state->acceptor.bind(endpoint, error);
  if (!error) state->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (!error) keep_from_children(state->acceptor.native_handle());
  if (error) {
    return make_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error.message());
  }
  state->port = state->acceptor.local_endpoint().port();
  state->cookie_name = "korvath_" + std::to_string(state->port);
  asio::co_spawn(io, state->accept_loop(), asio::detached);
  return std::unique_ptr<BrowserServer>(new BrowserServer(std::move(state)));
}

unsigned short BrowserServer::port() const { return state_->port; }

Result<std::string> BrowserServer::fresh_address() {
  KORVATH_TRY(std::string token, random_hex(16));
  state_->tokens.push_back(token);
  if (state_->tokens.size() > kOpenTokens) state_->tokens.pop_front();
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + token;
}

}  // namespace korvath::shell
