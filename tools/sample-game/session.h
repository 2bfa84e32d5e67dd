// Session: one client of the sample game, from the option offers and the login (name,
// password with echo off, the question to a name already in play) to the commands of
// play. A reader coroutine decodes the client's bytes and runs each
// line; the Outbox writes. Lives on the server's single I/O thread; other sessions
// reach it only through notice().
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "outbox.h"
#include "render.h"
#include "telnet.h"

namespace korvath::sample_game {

class Server;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server& server, boost::asio::ip::tcp::socket socket, int id);

  // Offers the options, asks for the name and starts the reader and the writer.
  void start();

  bool playing() const { return stage_ == Stage::Playing; }
  const std::string& name() const { return name_; }
  int room() const { return room_; }
  // A line from elsewhere in the game (another player, the bell), rendered for this
  // client's mode and followed by a fresh prompt.
  void notice(const std::function<std::string(const Renderer&)>& line);
  // Ends this session in play because its name has logged in again elsewhere.
  void throw_out();

 private:
  enum class Stage { Name, Password, AlreadyPlaying, Playing, Leaving };

  boost::asio::awaitable<void> read_loop();
  boost::asio::awaitable<void> handle(const TelnetEvent& event);
  void negotiate(std::uint8_t verb, std::uint8_t option);
  void receive_gmcp(std::string_view payload);
  void login_line(const std::string& line);
  void answer_already_playing(std::string_view answer);
  void enter_game();
  void leave_game();
  // Sends what is queued, then closes; a client that keeps its end open is cut off
  // after a grace period.
  void close_after_output();
  // A notice to the other players in this room.
  void tell_room(const std::function<std::string(const Renderer&)>& line);

  // Commands of play (commands.cpp).
  boost::asio::awaitable<void> command(const std::string& line);
  boost::asio::awaitable<void> flood(std::string_view count);
  // "longline N [TEXT]": TEXT, then N grinning faces (four bytes each in UTF-8), as one line.
  void long_line(std::string_view args);
  void look(std::string_view what);
  void move(std::string_view direction);
  void say(const std::string& text);
  void inventory();
  void get(std::string_view what);
  void drop(std::string_view what);
  void list(std::string_view category);
  void buy(std::string_view what);
  void value(std::string_view what);
  void consider(std::string_view what);
  void ring(std::string_view what);
  void rest();
  void hurt(std::string_view amount);
  void quit();
  void help();
  void who();
  std::optional<int> find_carried_or_here(std::string_view what) const;

  // Output.
  Renderer renderer() const { return Renderer(markup_); }
  void send_raw(std::string_view bytes);
  void send_line(std::string_view text);
  void send_prompt();
  // Sends a GMCP message when GMCP is on and the client asked for the module (or has
  // not said which it wants).
  void send_gmcp(std::string_view module, std::string_view json);
  void send_game_state();
  void send_vitals();
  void send_room_info();
  // The element definitions the first time a line with popups goes out in markup mode.
  std::string definitions_once();
  std::vector<std::string> others_here() const;

  Server& server_;
  boost::asio::ip::tcp::socket socket_;
  Outbox outbox_;
  boost::asio::steady_timer linger_;
  TelnetDecoder decoder_;
  int id_;
  Stage stage_ = Stage::Name;
  bool gmcp_ = false;
  bool markup_ = false;
  bool definitions_sent_ = false;
  bool echo_off_ = false;  // a noecho prompt is waiting for its line
  std::optional<std::set<std::string>> supported_;  // lower-case module names
  std::string name_;
  int room_ = 0;
  std::vector<int> inventory_;
  std::set<int> visited_;
  int hp_ = 100;
  int max_hp_ = 100;
  int gp_ = 50;
  int max_gp_ = 50;
  int xp_ = 0;
};

}  // namespace korvath::sample_game
