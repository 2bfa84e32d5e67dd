// Connection, telnet options, GMCP, login and output of one sample game session.
#include "session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>
#include <array>
#include <chrono>
#include <numeric>

#include "server.h"
#include "text.h"

namespace korvath::sample_game {

namespace asio = boost::asio;
using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kNamePrompt = "By what name do you wish to be known? Enter your name: ";
constexpr std::string_view kPasswordPrompt = "Password: ";
constexpr std::string_view kThrowOutPrompt = "Throw the other copy out? (y/n) ";
// How long a client that is done may keep its end open before the server cuts it.
constexpr std::chrono::seconds kCloseLinger{2};
constexpr std::size_t kMaxNameBytes = 32;
constexpr double kCarryCapacity = 20.0;

// Compact JSON; bytes that are not UTF-8 (a Latin-1 name) become U+FFFD.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// outbox_ and linger_ are built from socket_, so socket_ must stay declared before them in the
// class.
Session::Session(Server& server, asio::ip::tcp::socket socket, int id)
    : server_(server),
      socket_(std::move(socket)),
      outbox_(socket_),
      linger_(socket_.get_executor()),
      id_(id) {}

void Session::start() {
  log_line("client " + std::to_string(id_) + " connected");
  // Each coroutine's lambda holds self, so the session lives until both the reader and the writer
  // have ended.
  auto self = shared_from_this();
  asio::co_spawn(socket_.get_executor(),
                 [self]() -> asio::awaitable<void> { co_await self->outbox_.run(); },
                 asio::detached);
  asio::co_spawn(socket_.get_executor(),
                 [self]() -> asio::awaitable<void> { co_await self->read_loop(); },
                 asio::detached);
  if (server_.options().offer_gmcp) send_raw(negotiation(telnet::kWill, telnet::kGmcp));
  if (server_.options().offer_markup) {
    send_raw(negotiation(server_.options().markup_verb, telnet::kMxp));
  }
  send_line("\x1b[1;37mWelcome to \x1b[1;33mKorvath Village\x1b[1;37m, a small game for "
            "testing clients.\x1b[0m");
  send_raw(kNamePrompt);
}

// The goodbye must be queued before the outbox is closed. leave_game() takes this session off the
// player list at once, so the new login can join under the same name.
void Session::throw_out() {
  if (!playing()) return;
  send_raw("\r\n");
  send_line("Someone has logged in as you elsewhere. Goodbye.");
  leave_game();
  close_after_output();
}

void Session::notice(const std::function<std::string(const Renderer&)>& line) {
  if (!playing()) return;
  // Ends a prompt the client may still show unfinished.
  send_raw("\r\n");
  send_line(line(renderer()));
  send_prompt();
}

asio::awaitable<void> Session::read_loop() {
  std::array<char, 16 * 1024> buffer;
  for (;;) {
    auto [error, size] =
        co_await socket_.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (error) break;
    const std::string_view bytes(buffer.data(), size);
    // Recorded before the stage check, so bytes sent by a client that is leaving are kept too.
    server_.record(bytes);
    // Keeps reading and throws the bytes away, so the loop still notices when the client closes
    // its end.
    if (stage_ == Stage::Leaving) continue;
    for (const TelnetEvent& event : decoder_.feed(bytes)) {
      co_await handle(event);
      // Drops the rest of the batch: after the answer "n", lines that arrived in the same read are
      // not run.
      if (stage_ == Stage::Leaving) break;
    }
  }
  // Cancelling completes a pending wait with an error, so its handler skips the close and lets go
  // of the session.
  linger_.cancel();
  // A connection lost in play still has to leave the list and tell the room; playing() is false
  // once leave_game() has run, so the departure is not announced twice.
  if (playing()) leave_game();
  outbox_.close();
  log_line("client " + std::to_string(id_) + " disconnected");
}

asio::awaitable<void> Session::handle(const TelnetEvent& event) {
  switch (event.kind) {
    case TelnetEvent::Kind::Negotiation:
      negotiate(event.verb, event.option);
      break;
    case TelnetEvent::Kind::Subnegotiation:
      if (event.option == telnet::kGmcp) receive_gmcp(event.text);
      break;
    case TelnetEvent::Kind::Line:
      if (playing()) {
        co_await command(event.text);
      } else {
        login_line(event.text);
      }
      break;
  }
}

void Session::negotiate(std::uint8_t verb, std::uint8_t option) {
  const bool gmcp_offered = server_.options().offer_gmcp && option == telnet::kGmcp;
  const bool markup_offered = server_.options().offer_markup && option == telnet::kMxp;
  const std::string client = "client " + std::to_string(id_);
  switch (verb) {
    case telnet::kDo:
      if (gmcp_offered) {
        if (gmcp_) break;
        gmcp_ = true;
        log_line(client + " accepted GMCP");
        // Acceptance may come after the login; if it comes before, enter_game() sends the state.
        if (playing()) send_game_state();
      } else if (markup_offered) {
        if (!markup_) log_line(client + " accepted markup");
        markup_ = true;
      } else if (option != telnet::kEcho) {
        // Refuses options that were not offered. DO ECHO gets no answer, as it is the client's
        // reply to the WILL ECHO of the password prompt.
        send_raw(negotiation(telnet::kWont, option));
      }
      break;
    case telnet::kWill:
      // Markup can be accepted by DO or by WILL, depending on which verb markup_verb offered, so
      // both cases switch it on.
      if (markup_offered) {
        if (!markup_) log_line(client + " accepted markup");
        markup_ = true;
      } else {
        send_raw(negotiation(telnet::kDont, option));
      }
      break;
    case telnet::kDont:
    case telnet::kWont:
      if (gmcp_offered) gmcp_ = false;
      if (markup_offered) markup_ = false;
      break;
  }
}

void Session::receive_gmcp(std::string_view payload) {
  const auto space = payload.find(' ');
  const std::string module(payload.substr(0, space));
  const std::string_view data = space == std::string_view::npos ? "" : payload.substr(space + 1);
  log_line("client " + std::to_string(id_) + " GMCP " + module + " " + std::string(data));
  const std::string key = lower_case(module);
  if (key == "core.ping") {
    send_gmcp("Core.Ping", "");
    return;
  }
  const bool set = key == "core.supports.set";
  if (!set && key != "core.supports.add" && key != "core.supports.remove") return;
  // Parses without exceptions: malformed text gives a discarded value, which is not an array and
  // so leaves supported_ as it was.
  const json list = json::parse(data, nullptr, false);
  if (!list.is_array()) return;
  // Set starts from an empty list, while Add and Remove build on the one present. Even a first
  // Remove creates the set, and from then on send_gmcp() filters by it.
  if (set || !supported_) supported_.emplace();
  for (const json& entry : list) {
    if (!entry.is_string()) continue;
    const std::string text = lower_case(entry.get<std::string>());
    // An entry such as "Char 1" is kept as "char", without its version.
    const std::string name = text.substr(0, text.find(' '));
    if (key == "core.supports.remove") {
      supported_->erase(name);
    } else {
      supported_->insert(name);
    }
  }
}

void Session::login_line(const std::string& line) {
  if (stage_ == Stage::Name) {
    std::string name;
    for (char c : trimmed(line)) {
      const auto byte = static_cast<unsigned char>(c);
      // Drops control characters but keeps bytes from 128 up, so accented names pass; once the
      // name has 32 bytes the rest is ignored.
      if (byte >= 32 && byte != 127 && name.size() < kMaxNameBytes) name += c;
    }
    if (name.empty()) {
      send_raw(kNamePrompt);
      return;
    }
    name_ = name;
    stage_ = Stage::Password;
    // WILL ECHO tells the client that the server will do the echoing, so it stops showing what is
    // typed and the password stays off the screen.
    send_raw(negotiation(telnet::kWill, telnet::kEcho));
    send_raw(kPasswordPrompt);
  } else if (stage_ == Stage::Password) {
    if (line.empty()) {
      send_raw(kPasswordPrompt);
      return;
    }
    send_raw(negotiation(telnet::kWont, telnet::kEcho));
    // The client's Enter was not echoed, so the cursor still stands after the prompt.
    send_raw("\r\n");
    // Finds only sessions that have joined, so this one, still logging in, cannot match itself.
    if (server_.player_named(name_)) {
      stage_ = Stage::AlreadyPlaying;
      send_line("You are already playing.");
      send_raw(kThrowOutPrompt);
      return;
    }
    enter_game();
  } else if (stage_ == Stage::AlreadyPlaying) {
    answer_already_playing(lower_case(trimmed(line)));
  }
}

void Session::answer_already_playing(std::string_view answer) {
  if (answer == "y" || answer == "yes") {
    // Looks the name up again, since the other copy may have left while the question was open.
    if (Session* other = server_.player_named(name_)) other->throw_out();
    enter_game();
  } else if (answer == "n" || answer == "no") {
    send_line("Then come back another time.");
    stage_ = Stage::Leaving;
    close_after_output();
  } else {
    send_raw(kThrowOutPrompt);
  }
}

void Session::enter_game() {
  log_line("client " + std::to_string(id_) + " logged in as " + name_);
  boost::system::error_code error;
  const auto peer = socket_.remote_endpoint(error);
  send_line("Last login: " +
            server_.record_login(name_, error ? "an unknown place" : peer.address().to_string()));
  // Stage and room are set before join(), so that whoever finds this session in the list sees a
  // player in a valid room.
  stage_ = Stage::Playing;
  room_ = server_.world().start_room();
  visited_.insert(room_);
  server_.join(*this);
  send_line("\x1b[1;32mWelcome to Korvath Village, " + renderer().text(name_) + "!\x1b[0m");
  send_line("Type \x1b[1mhelp\x1b[22m for a list of commands.");
  tell_room([this](const Renderer& r) { return r.player(name_) + " arrives."; });
  look("");
  send_game_state();
  send_prompt();
}

void Session::leave_game() {
  stage_ = Stage::Leaving;
  // room_ stays set after this, so tell_room() can still pick out the players who were in the same
  // room.
  server_.leave(*this);
  tell_room([this](const Renderer& r) { return r.player(name_) + " leaves the game."; });
}

void Session::close_after_output() {
  outbox_.close();
  linger_.expires_after(kCloseLinger);
  // Closing the socket fails the pending read, which ends read_loop(). The handler holds a
  // reference to the session, so the socket still exists when the timer fires.
  linger_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    boost::system::error_code ignored;
    if (!error) self->socket_.close(ignored);
  });
}

void Session::tell_room(const std::function<std::string(const Renderer&)>& line) {
  server_.for_each_player(this, [&](Session& other) {
    if (other.room() == room_) other.notice(line);
  });
}

void Session::send_raw(std::string_view bytes) { outbox_.push(bytes); }

void Session::send_line(std::string_view text) {
  // Doubles byte 255, which telnet would otherwise take as the start of a command. Negotiations
  // and GMCP frames go straight to send_raw(), because their IAC bytes are commands.
  send_raw(escape_iac(text));
  send_raw("\r\n");
}

// No line end follows, so input goes on the same line; a new session shows "HP:100/100 GP:50/50>
// ".
void Session::send_prompt() {
  send_raw("HP:" + std::to_string(hp_) + "/" + std::to_string(max_hp_) + " GP:" +
           std::to_string(gp_) + "/" + std::to_string(max_gp_) + "> ");
}

void Session::send_gmcp(std::string_view module, std::string_view json_text) {
  if (!gmcp_) return;
  if (supported_) {
    const std::string name = lower_case(module);
    // The full name or the part before its first dot is enough: "char" in the list lets
    // "char.vitals" through.
    if (!supported_->count(name) && !supported_->count(name.substr(0, name.find('.')))) return;
  }
  send_raw(gmcp_frame(module, json_text));
}

void Session::send_game_state() {
  send_gmcp("char.info", dump({{"name", name_},
                               {"fullname", name_ + " the Wanderer"},
                               {"guild", "adventurers"},
                               {"level", 1}}));
  send_vitals();
  send_room_info();
}

void Session::send_vitals() {
  const double weight = std::accumulate(inventory_.begin(), inventory_.end(), 0.0,
                                        [this](double sum, int id) {
                                          return sum + server_.world().item(id).weight;
                                        });
  // Percent of the capacity, cut to one decimal: a weight of 3.33 gives 166.5, cut to 166, so
  // 16.6.
  const double burden = static_cast<int>(weight / kCarryCapacity * 1000.0) / 10.0;
  send_gmcp("char.vitals", dump({{"hp", hp_},
                                 {"maxhp", max_hp_},
                                 {"gp", gp_},
                                 {"maxgp", max_gp_},
                                 {"xp", xp_},
                                 {"burden", burden}}));
}

void Session::send_room_info() {
  const Room& room = server_.world().room(room_);
  // Starts as an object so that a room without exits sends {} rather than null.
  json exits = json::object();
  for (const auto& [direction, target] : room.exits) {
    exits[std::string(direction_short(direction))] = target;
  }
  send_gmcp("room.info", dump({{"num", room.id},
                               {"name", room.name},
                               {"area", room.area},
                               {"environment", room.environment},
                               {"exits", exits},
                               {"identifier", room_identifier(room.id)}}));
}

std::string Session::definitions_once() {
  if (!markup_ || definitions_sent_) return {};
  // Set only when the text is really handed out, so a client that accepts markup late still gets
  // it.
  definitions_sent_ = true;
  return element_definitions();
}

std::vector<std::string> Session::others_here() const {
  std::vector<std::string> names;
  server_.for_each_player(this, [&](Session& other) {
    if (other.room() == room_) names.push_back(other.name());
  });
  return names;
}

}  // namespace korvath::sample_game
