// The commands of play of a sample game session.
#include <algorithm>
#include <charconv>
#include <optional>

#include "server.h"
#include "session.h"
#include "settings.h"
#include "text.h"

namespace korvath::sample_game {

namespace asio = boost::asio;

namespace {

constexpr std::uint64_t kMaxFloodLines = 2'000'000;
// Flood output is queued in batches of this size...
constexpr std::size_t kFloodBatchBytes = 64 * 1024;
// ...and the next batch waits until no more than this is still unsent.
constexpr std::size_t kFloodBacklogBytes = 256 * 1024;
// The most four-byte characters a long line may hold: twice what a client keeps of a line.
constexpr std::size_t kMaxLongLineCharacters = 2'000'000;

// Accepts the text only if all of it is a number that fits T: `12x` leaves `end` short of the
// text's end, a value too large sets `error`, and blanks or a plus sign in front are refused. An
// unsigned T refuses a minus sign too.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string coins(int value) { return std::to_string(value) + (value == 1 ? " coin" : " coins"); }

}  // namespace

asio::awaitable<void> Session::command(const std::string& line) {
  // The verb is the first word; the tail is everything after the blank that ends it,
  // as typed, because echo and prompt send it back verbatim.
  const std::string_view whole(line);
  std::string_view verb_text;
  std::string_view tail;
  // For `  say  hi` the verb is `say` and the tail is ` hi`: only the one blank that ends the verb
  // is dropped. A line of nothing but blanks leaves both empty.
  if (const auto start = whole.find_first_not_of(" \t"); start != std::string_view::npos) {
    const auto end = whole.find(' ', start);
    verb_text = whole.substr(start, end == std::string_view::npos ? end : end - start);
    if (end != std::string_view::npos) tail = whole.substr(end + 1);
  }
  const std::string verb = lower_case(verb_text);
  const std::string_view arg = trimmed(tail);

  // The line that answers a noecho prompt turns the echo back on, as after the login's password.
  if (echo_off_) {
    // Cleared before the verb is looked at, so an answer that is itself `noecho` can switch the
    // echo off again below.
    echo_off_ = false;
    send_raw(negotiation(telnet::kWont, telnet::kEcho));
    // The client did not show the line end typed with its echo off, so the cursor is moved on
    // here.
    send_raw("\r\n");
  }
  // This verb and the next two return early and so skip the send_prompt() at the end: one ends the
  // session, the others send their own text in place of a prompt.
  if (verb == "quit") {
    quit();
    co_return;
  }
  if (verb == "prompt") {
    // Byte 255 starts a telnet command, so it has to be escaped in text that is sent raw.
    send_raw(escape_iac(tail));
    co_return;
  }
  if (verb == "noecho") {
    // Remembers that the next line is the answer. WILL ECHO tells the client that the server does
    // the echoing, which makes it stop showing what is typed.
    echo_off_ = true;
    send_raw(negotiation(telnet::kWill, telnet::kEcho));
    send_raw(escape_iac(tail));
    co_return;
  }
  if (verb == "flood") {
    // Awaited, so that the closing prompt comes after the last flood line.
    co_await flood(arg);
  } else if (verb == "longline") {
    long_line(arg);
  } else if (parse_direction(verb)) {
    move(verb);
  } else if (verb == "go") {
    move(arg);
  } else if (verb == "l" || verb == "look" || verb == "read" || verb == "examine") {
    look(arg);
  } else if (verb == "say") {
    say(std::string(arg));
  } else if (verb == "echo") {
    // Takes the tail and not the trimmed argument, so that blanks at either end come back as
    // typed.
    send_line(tail);
  } else if (verb == "gmcp" && !arg.empty()) {
    // The first blank parts the module's name from its JSON. With no blank, `gap` is npos, the
    // name is the whole argument and the JSON is empty.
    const auto gap = arg.find(' ');
    send_raw(gmcp_frame(arg.substr(0, gap),
                        gap == std::string_view::npos ? "" : trimmed(arg.substr(gap))));
  } else if (verb == "gmcp") {
    send_line("Usage: gmcp MODULE [JSON]");
  } else if (verb == "i" || verb == "inv" || verb == "inventory") {
    inventory();
  } else if (verb == "get" || verb == "take") {
    get(arg);
  } else if (verb == "drop") {
    drop(arg);
  } else if (verb == "list") {
    list(arg);
  } else if (verb == "buy") {
    buy(arg);
  } else if (verb == "value") {
    value(arg);
  } else if (verb == "consider") {
    consider(arg);
  } else if (verb == "ring") {
    ring(arg);
  } else if (verb == "rest") {
    rest();
  } else if (verb == "hurt") {
    hurt(arg);
  } else if (verb == "who") {
    who();
  } else if (verb == "help") {
    help();
  } else if (const auto answer = setting_answer(verb, arg)) {
    send_line(renderer().text(*answer));
  } else if (!verb.empty()) {
    send_line("What? Type help for a list of commands.");
  }
  send_prompt();
}

// Builds the lines in batches and pauses between them, so that a large count neither fills memory
// nor runs into the outbox's limit.
asio::awaitable<void> Session::flood(std::string_view count_text) {
  const auto count = parse_number<std::uint64_t>(count_text);
  if (!count || *count == 0 || *count > kMaxFloodLines) {
    send_line("Usage: flood N, with N from 1 to " + std::to_string(kMaxFloodLines) + ".");
    co_return;
  }
  // One renderer serves the whole flood, so all its lines are built with the same settings.
  const Renderer r = renderer();
  std::string batch;
  // The extra room takes the line that carries a batch past its size, which spares the buffer from
  // growing.
  batch.reserve(kFloodBatchBytes + 1024);
  for (std::uint64_t index = 1; index <= *count; ++index) {
    append_flood_line(batch, index, *count, r);
    // The second condition sends the last batch, which is usually smaller.
    if (batch.size() >= kFloodBatchBytes || index == *count) {
      send_raw(batch);
      batch.clear();
      // False means that the connection is gone, and the remaining lines are given up.
      if (!co_await outbox_.drain_to(kFloodBacklogBytes)) co_return;
    }
  }
}

void Session::long_line(std::string_view args) {
  const auto gap = args.find(' ');
  const auto count = parse_number<std::size_t>(args.substr(0, gap));
  // Unlike flood, zero is allowed and sends just the text. At the limit the characters take
  // 2,000,000 * 4 = 8,000,000 bytes, which fits within the outbox's 16 MiB.
  if (!count || *count > kMaxLongLineCharacters) {
    send_line("Usage: longline N [TEXT], with N from 0 to " +
              std::to_string(kMaxLongLineCharacters) + ".");
    return;
  }
  std::string line =
      gap == std::string_view::npos ? std::string() : renderer().text(trimmed(args.substr(gap)));
  // Reserved in one go, four bytes for each character, so that the loop does not reallocate a
  // string of several megabytes.
  line.reserve(line.size() + *count * 4);
  for (std::size_t i = 0; i < *count; ++i) line += "\xF0\x9F\x98\x80";  // U+1F600
  send_line(line);
}

// Without a name it shows the room. With one, the first match wins in this order: the room's
// feature, an NPC, a carried item, an item on the floor.
void Session::look(std::string_view what) {
  const World& world = server_.world();
  const Room& here = world.room(room_);
  if (what.empty()) {
    const auto lines = room_lines(world, here, renderer(), others_here());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The definitions go in front of the first line and not on a line of their own, so they
      // arrive ahead of the tags in the lines after it.
      send_line(i == 0 ? definitions_once() + lines[i] : lines[i]);
    }
    return;
  }
  if (world.matches_feature(here, what)) {
    send_line(renderer().text(here.feature.description));
  } else if (const auto npc = world.find_npc(here, what)) {
    send_line(renderer().text(world.npc(*npc).description));
  } else if (const auto item = find_carried_or_here(what)) {
    send_line(renderer().text(world.item(*item).description));
  } else {
    send_line("You do not see that here.");
  }
}

std::optional<int> Session::find_carried_or_here(std::string_view what) const {
  const World& world = server_.world();
  // What the player carries hides an item on the floor that answers to the same word.
  if (const auto carried = world.find_item(inventory_, what)) return carried;
  return world.find_item(world.room(room_).floor, what);
}

void Session::move(std::string_view direction_word) {
  const World& world = server_.world();
  const auto direction = parse_direction(direction_word);
  const Room& here = world.room(room_);
  // end() stands both for a word that is no direction and for a direction without an exit, so one
  // test covers the two.
  const auto exit = direction ? here.exits.find(*direction) : here.exits.end();
  if (exit == here.exits.end()) {
    send_line("You can't go that way.");
    return;
  }
  const std::string way(direction_name(*direction));
  // Goes out while room_ is still the old room; the arrival is told after room_ has changed. Both
  // notices depend on that order.
  tell_room([&](const Renderer& r) { return r.player(name_) + " leaves " + way + "."; });
  room_ = exit->second;
  // A step costs one point and stops at zero, so a player with none left can still walk.
  gp_ = std::max(0, gp_ - 1);
  // insert() reports whether the room is new to this player: the first visit earns 10 points, a
  // later one nothing.
  if (visited_.insert(room_).second) xp_ += 10;
  tell_room([&](const Renderer& r) { return r.player(name_) + " arrives."; });
  // From here on the player gets the new room's text, then its data, then the vitals changed
  // above.
  look("");
  send_room_info();
  send_vitals();
}

void Session::say(const std::string& text) {
  if (text.empty()) {
    send_line("Say what?");
    return;
  }
  send_line("You say: " + renderer().text(text));
  // The text is rendered anew for each listener, because one may have markup on, and need it
  // escaped, while another does not.
  tell_room([&](const Renderer& r) { return r.player(name_) + " says: " + r.text(text); });
}

void Session::inventory() {
  if (inventory_.empty()) {
    send_line("You are carrying nothing.");
    return;
  }
  send_line(definitions_once() + "You are carrying:");
  for (int id : inventory_) send_line("  " + renderer().inventory_object(server_.world().item(id).name));
}

void Session::get(std::string_view what) {
  World& world = server_.world();
  // A reference into the shared world and not a copy: the item has to vanish from the floor for
  // the other players too.
  Room& here = world.room(room_);
  const auto item = world.find_item(here.floor, what);
  if (!item) {
    // An empty name is only told apart once the search has failed, to choose the wording.
    send_line(what.empty() ? "Get what?" : "You do not see that here.");
    return;
  }
  here.floor.erase(std::find(here.floor.begin(), here.floor.end(), *item));
  inventory_.push_back(*item);
  send_line("You pick up " + renderer().text(world.item(*item).name) + ".");
  send_vitals();
}

void Session::drop(std::string_view what) {
  World& world = server_.world();
  const auto item = world.find_item(inventory_, what);
  if (!item) {
    send_line(what.empty() ? "Drop what?" : "You are not carrying that.");
    return;
  }
  // Removes a single entry. The same id can be carried more than once, since buying adds it each
  // time, and the others must stay.
  inventory_.erase(std::find(inventory_.begin(), inventory_.end(), *item));
  world.room(room_).floor.push_back(*item);
  send_line("You drop " + renderer().text(world.item(*item).name) + ".");
  send_vitals();
}

void Session::list(std::string_view category) {
  const World& world = server_.world();
  const Room& here = world.room(room_);
  if (here.shop.empty()) {
    send_line("There is nothing for sale here.");
    return;
  }
  const Renderer r = renderer();
  bool shown = false;
  for (const ShopCategory& c : here.shop) {
    // An empty category lists everything. The typed word is lowered but the shop's name is not, so
    // category names have to be lower case in the world's data.
    if (!category.empty() && lower_case(category) != c.name) continue;
    std::string line = definitions_once() + r.shop_category(c.name) + ":";
    for (int id : c.items) {
      line += " " + r.shop_item(world.item(id).name) + " (" + coins(world.item(id).value) + ")";
    }
    send_line(line);
    shown = true;
  }
  // Reached with `shown` still false when no category matched the word.
  if (!shown) send_line("There is no such category here.");
}

void Session::buy(std::string_view what) {
  const World& world = server_.world();
  const auto item = world.find_shop_item(world.room(room_), what);
  if (!item) {
    send_line("There is no such thing for sale here.");
    return;
  }
  // Only the player's list changes: the shop keeps the item and no price is taken off, so the same
  // thing can be bought again and again.
  inventory_.push_back(*item);
  send_line("You buy " + renderer().text(world.item(*item).name) + " for " +
            coins(world.item(*item).value) + ".");
  send_vitals();
}

void Session::value(std::string_view what) {
  const World& world = server_.world();
  auto item = world.find_shop_item(world.room(room_), what);
  // The shop's goods come first, then what the player carries. Items on the floor are not valued.
  if (!item) item = world.find_item(inventory_, what);
  if (!item) {
    send_line("You have nothing like that to value.");
    return;
  }
  send_line(capitalised(renderer().text(world.item(*item).name)) + " is worth " +
            coins(world.item(*item).value) + ".");
}

void Session::consider(std::string_view what) {
  const World& world = server_.world();
  const auto npc = world.find_npc(world.room(room_), what);
  if (!npc) {
    send_line("You do not see that here.");
    return;
  }
  send_line(renderer().text(world.npc(*npc).consider));
}

void Session::ring(std::string_view what) {
  const World& world = server_.world();
  const Room& here = world.room(room_);
  const auto& keywords = here.feature.keywords;
  // Tests the feature itself for the keyword, so that `ring` with the name of some other feature
  // does not sound a bell.
  const bool bell_here = std::find(keywords.begin(), keywords.end(), "bell") != keywords.end();
  // `ring` alone stands for `ring bell`; any other word must also name the feature.
  if (!bell_here || !world.matches_feature(here, what.empty() ? "bell" : what)) {
    send_line("There is nothing here to ring.");
    return;
  }
  send_line("You ring the bell. \x1b[1;33mBONG!\x1b[0m");
  server_.for_each_player(this, [](Session& other) {
    other.notice([](const Renderer&) { return "The bell in the tower rings out over the village."; });
  });
}

void Session::rest() {
  hp_ = max_hp_;
  gp_ = max_gp_;
  send_line("You rest a while and feel refreshed.");
  send_vitals();
}

void Session::hurt(std::string_view amount) {
  // Without an amount the damage is 10. Text that is no number, or too large for an int, gives
  // nullopt and the usage line.
  const auto damage = amount.empty() ? std::optional<int>(10) : parse_number<int>(amount);
  if (!damage || *damage < 1) {
    send_line("Usage: hurt N, with N a positive number.");
    return;
  }
  // Damage is capped at the maximum and the result at zero: with a maximum of 100 and 30 points
  // left, `hurt 500` counts as 100, and 30 - 100 becomes 0.
  hp_ = std::max(0, hp_ - std::min(*damage, max_hp_));
  send_line("You stub your toe and lose " + std::to_string(std::min(*damage, max_hp_)) +
            " hit points.");
  send_vitals();
}

void Session::who() {
  const World& world = server_.world();
  send_line("Players in the game:");
  const auto show = [&](Session& player) {
    send_line("  " + renderer().player(player.name()) + ", " +
              renderer().text(world.room(player.room()).name));
  };
  // The asking player heads the list, followed by those the server hands to the same function.
  show(*this);
  server_.for_each_player(this, show);
}

void Session::help() {
  for (const char* text : {
           "Commands:",
           "  look (l) [thing], read [thing]     look around, or at something",
           "  north south east west up down      move (also n s e w u d, go DIR)",
           "  say TEXT                           talk to the players here",
           "  get / drop THING, inventory (i)    carry things around",
           "  list [KIND], buy / value THING     shop",
           "  consider NPC, ring bell, rest      odds and ends",
           "  hurt [N]                           lose N hit points",
           "  who, help, quit",
           "Settings (as a client's set-up sends them):",
           "  cols N, term TYPE                  screen width and terminal type",
           "  options GROUP NAME=VALUE           e.g. options output map look=off",
           "For testing clients:",
           "  flood N                            send N coloured lines",
           "  longline N [TEXT]                  send TEXT and N four-byte characters as one line",
           "  echo TEXT                          send TEXT back as a line",
           "  prompt TEXT                        send TEXT without a line end",
           "  noecho TEXT                        the same with echo off until the next line",
           "  gmcp MODULE [JSON]                 send a GMCP message",
       }) {
    send_line(renderer().text(text));
  }
}

void Session::quit() {
  // Has to come before the closing: an outbox ignores bytes pushed once it is closing.
  send_line("Goodbye, " + renderer().text(name_) + ". Come back soon!");
  leave_game();
  close_after_output();
}

}  // namespace korvath::sample_game
