// Integration tests of the sample game server: the built binary is started on a free
// port and spoken to over a raw loopback socket, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable. It is handed to posix_spawn below, so
// the server starts with the test's own environment.
extern char** environ;

namespace korvath {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

const std::string kIac = "\xff";
// Telnet negotiation is three bytes: IAC (0xff), the verb (0xfb WILL, 0xfc WONT, 0xfd DO) and the
// option, here 201 for GMCP. MXP is option 91 and ECHO option 1.
const std::string kWillGmcp = "\xff\xfb\xc9";
const std::string kWillMxp = "\xff\xfb\x5b";
const std::string kDoGmcp = "\xff\xfd\xc9";
const std::string kDoMxp = "\xff\xfd\x5b";
const std::string kWillEcho = "\xff\xfb\x01";
const std::string kWontEcho = "\xff\xfc\x01";
// Shows full points, so it matches only while the player has not moved. After a move the prompt
// reads GP:49/50, and waiting for this text would run into the deadline. Such tests wait for "> "
// instead.
const std::string kPrompt = "HP:100/100 GP:50/50> ";
const std::string kNamePrompt = "By what name do you wish to be known? Enter your name: ";
const std::string kThrowOutPrompt = "Throw the other copy out? (y/n) ";

// IAC SB and the GMCP option, with no end marker, so a test can look for the start of a message
// without spelling out its whole payload.
const std::string kGmcpStart = "\xff\xfa\xc9";

// Frames a payload as IAC SB GMCP ... IAC SE. The payload goes in as it is, so a 0xff byte in it
// would have to be doubled by the caller.
std::string gmcp(const std::string& payload) { return kGmcpStart + payload + "\xff\xf0"; }

// A file that cannot be opened gives an empty string, so a missing log or recording shows up as a
// failed search in the test and not as an error here.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process id keeps test binaries running side by side apart, and the counter keeps calls
// within one process apart: in process 4242 the first call for record.bin ends in
// sample_game_4242_0_record.bin.
std::string temp_path(const std::string& name) {
  static int counter = 0;
  return ::testing::TempDir() + "sample_game_" + std::to_string(::getpid()) + "_" +
         std::to_string(counter++) + "_" + name;
}

// The sample-game binary, started with the given options; its first line gives the port.
class GameProcess {
 public:
  // Returns once the server has printed its port, so a client can connect straight away. Failures
  // are recorded with EXPECT because the ASSERT macros return from the function, which a
  // constructor does not allow.
  explicit GameProcess(std::vector<std::string> options) : log_path_(temp_path("stderr.log")) {
    std::vector<std::string> args{KORVATH_BINARY_DIR "/sample-game", "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must be complete before this loop and
    // must outlive the spawn call.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added: the pipe's write end
    // becomes its stdout, the read end is closed, and stderr goes to the log file that log()
    // reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns the error number itself and does not report through errno, so 0 is the
    // only success.
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string first;
    char c = 0;
    // The loop reads one byte at a time up to the line break, waiting at most five seconds for
    // each byte. The parent has closed its own write end by now; otherwise a server that died
    // early would leave the read waiting for the timeout instead of seeing the end of the pipe.
    pollfd ready{out[0], POLLIN, 0};
    while (::poll(&ready, 1, 5000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') first += c;
    ::close(out[0]);
    // rfind with position 0 tests for a prefix. From "port 40123" the number is taken at offset 5,
    // giving 40123; a line of five characters or fewer leaves port_ at 0.
    EXPECT_EQ(first.rfind("port ", 0), 0u) << first;
    if (first.size() > 5) port_ = static_cast<unsigned short>(std::stoi(first.substr(5)));
  }
  // The process is stopped before its log is deleted. A test that has already called stop() loses
  // nothing, since the second call returns at once.
  ~GameProcess() {
    stop();
    std::remove(log_path_.c_str());
  }

  unsigned short port() const { return port_; }
  // Reads the file afresh on each call. Only after stop() can the text be taken as complete,
  // because the server may still be writing before that.
  std::string log() const { return read_file(log_path_); }
  // SIGTERM, then the exit status (-1 when already stopped or not a normal exit).
  int stop() {
    // The guard matters beyond a repeated call: kill() with -1 would signal every process the user
    // may signal, and with 0 the whole process group of the test.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The wait has reaped the child, so its id may be reused by the system and must not be
    // signalled again.
    pid_ = -1;
    // A result of 0 therefore means that the server handled SIGTERM and exited by itself; death by
    // the signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string log_path_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

// A raw telnet peer: sends bytes as given and reads with a deadline.
class Client {
 public:
  // Connects synchronously and throws when the connection is refused, which ends the test there.
  explicit Client(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }

  // asio::write repeats until all bytes are handed over, so a long command is not cut short. It
  // throws if the connection fails.
  void send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

  // Everything received up to and including the first `needle`; the rest stays buffered.
  std::string read_until(const std::string& needle, std::chrono::milliseconds timeout = 10s) {
    // The deadline is fixed once for the whole call, so a server that trickles bytes cannot extend
    // the wait with each one.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t at;
    // The buffer is searched before the socket is read. When two answers arrive together, the
    // second call finds its text here without waiting.
    while ((at = buffer_.find(needle)) == std::string::npos) {
      if (!fill(deadline)) {
        // The failure is recorded without stopping the test, and the message is cut to 2000 bytes
        // because a flood can leave megabytes in the buffer. The buffer is emptied, so the next
        // read does not see these bytes again.
        ADD_FAILURE() << "no \"" << needle << "\" in: " << buffer_.substr(0, 2000);
        return std::exchange(buffer_, {});
      }
    }
    std::string taken = buffer_.substr(0, at + needle.size());
    buffer_.erase(0, at + needle.size());
    return taken;
  }

  // Everything until the server closes the connection; eof() tells whether it did.
  std::string read_to_end(std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The body is empty because fill() does the collecting. The loop ends on a closed connection
    // and on the deadline alike, hence the check of eof() after it.
    while (fill(deadline)) {
    }
    return std::exchange(buffer_, {});
  }
  bool eof() const { return eof_; }

 private:
  // Waits for data once and appends one read of up to 64 KiB to buffer_. False means either that
  // time ran out or that the connection ended; only the second sets eof_.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{socket_.native_handle(), POLLIN, 0};
    // The remaining time is checked before it goes to poll(), which would take a negative timeout
    // as waiting without limit. Less than one millisecond rounds down to 0 and counts as expired.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
    char chunk[65536];
    boost::system::error_code error;
    const std::size_t size = socket_.read_some(asio::buffer(chunk), error);
    // A read error other than an orderly close, such as a reset, also counts as the end of the
    // connection.
    if (error) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, size);
    return true;
  }

  // Declared before socket_, which is constructed from it and must be destroyed first. The context
  // is never run, since all operations here are synchronous.
  asio::io_context io_;
  tcp::socket socket_;
  std::string buffer_;
  bool eof_ = false;
};

// Logs in as name, accepting GMCP and markup when asked to; gives what the server
// sent from the password's end to the first prompt.
std::string log_in(Client& client, const std::string& name, bool accept_options) {
  // Expects a fresh connection and a name not yet in play; a name in play would bring the
  // throw-out question in place of the prompt. The options go out ahead of the name, so the server
  // has them before it writes the room.
  client.read_until(kNamePrompt);
  if (accept_options) client.send(kDoGmcp + kDoMxp);
  client.send(name + "\r\n");
  client.read_until("Password: ");
  client.send("anything\r\n");
  return client.read_until(kPrompt);
}

TEST(SampleGameTest, OffersOptionsHidesThePasswordAndShowsTheRoomInMarkup) {
  const std::string record = temp_path("record.bin");
  GameProcess game({"--record", record});
  Client client(game.port());

  const std::string greeting = client.read_until(kNamePrompt);
  // Two offers of three bytes each, so the first six bytes are the GMCP offer followed by the MXP
  // offer.
  EXPECT_EQ(greeting.substr(0, 6), kWillGmcp + kWillMxp);
  const std::string hello = "Core.Hello {\"client\":\"Korvath Desktop\",\"version\":\"1.14.0\"}";
  client.send(kDoGmcp + kDoMxp + gmcp(hello) +
              gmcp("Core.Supports.Set [\"char.vitals 1\",\"room.info 1\",\"char.info 1\"]"));
  client.send("Alice\r\n");
  EXPECT_EQ(client.read_until("Password: "), kWillEcho + "Password: ");
  // The client's agreement to ECHO travels in the same write as the password and has to be taken
  // out of the line by the server.
  client.send("\xff\xfd\x01" "secret\r\n");
  const std::string after = client.read_until(kPrompt);

  // The answer has to begin with the echo being given back, ahead of the text. "never" shows that
  // this freshly started server knows no earlier login of the name.
  EXPECT_EQ(after.rfind(kWontEcho + "\r\nLast login: never\r\n", 0), 0u);
  EXPECT_NE(after.find("Welcome to Korvath Village, Alice!"), std::string::npos);
  EXPECT_NE(after.find("\x1b[1;37mThe Village Square\x1b[0m"), std::string::npos);
  for (const char* form : {"<!ELEMENT livingpopup '<send href=\"look &text;|consider &text;\"",
                           "<exit>north</exit>", "You notice \x1b[1;33m<livingpopup>a town crier</livingpopup>\x1b[0m here.",
                           "<floorobjectpopup>a copper coin</floorobjectpopup>",
                           "<send href=\"read signpost|look signpost\" hint=\"The signpost|"
                           "Read the signpost|Look at it\">weathered signpost</send>"}) {
    EXPECT_NE(after.find(form), std::string::npos) << form;
  }
  // The vitals are compared as a complete message with its end marker. The two messages after it
  // are matched by their beginning only, so further fields in them do not matter here.
  EXPECT_NE(after.find(gmcp("char.vitals {\"hp\":100,\"maxhp\":100,\"gp\":50,\"maxgp\":50,"
                            "\"xp\":0,\"burden\":0.0}")),
            std::string::npos);
  EXPECT_NE(after.find(kGmcpStart + "room.info {\"num\":1,\"name\":\"The Village Square\""),
            std::string::npos);
  EXPECT_NE(after.find(kGmcpStart + "char.info {\"name\":\"Alice\""), std::string::npos);
  EXPECT_EQ(after.substr(after.size() - kPrompt.size()), kPrompt);

  // A move costs a guild point: the vitals follow the room.
  client.send("north\r\n");
  // Waits for the lowered points in the prompt, by which time the room text and the new vitals
  // have both been received.
  const std::string moved = client.read_until("GP:49/50> ");
  EXPECT_NE(moved.find("The General Store"), std::string::npos);
  EXPECT_NE(moved.find("\"gp\":49"), std::string::npos);

  client.send("quit\r\n");
  EXPECT_NE(client.read_to_end().find("Goodbye, Alice."), std::string::npos);
  EXPECT_TRUE(client.eof());
  EXPECT_EQ(game.stop(), 0);

  // Read after the server has exited, when nothing more can be written to the recording.
  const std::string received = read_file(record);
  std::remove(record.c_str());
  EXPECT_NE(received.find(gmcp(hello) + kGmcpStart + "Core.Supports.Set"), std::string::npos);
  // Bytes from several sends appear as one run, telnet bytes included: the recording holds the raw
  // input stream, while the log checked below must not contain the password.
  EXPECT_NE(received.find("Alice\r\n\xff\xfd\x01secret\r\nnorth\r\nquit\r\n"), std::string::npos);
  const std::string log = game.log();
  EXPECT_NE(log.find("[sample-game] client 1 GMCP " + hello), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << "the password must not be logged";
}

TEST(SampleGameTest, WithoutOptionsTheGameIsPlainColouredText) {
  GameProcess game({"--no-gmcp", "--no-markup"});
  Client client(game.port());
  const std::string greeting = client.read_until(kNamePrompt);
  EXPECT_EQ(greeting.find(kIac), std::string::npos);
  // Options the server did not offer are refused.
  client.send(kDoGmcp + kDoMxp);
  client.send("Bob\r\n");
  // Each unasked DO is answered with WONT, in the order they were sent: GMCP (0xc9), then MXP
  // (0x5b). Both refusals come before the echo offer that goes with the password.
  EXPECT_EQ(client.read_until("Password: "), "\xff\xfc\xc9\xff\xfc\x5b" + kWillEcho + "Password: ");
  client.send("pw\r\n");
  const std::string room = client.read_until(kPrompt);
  EXPECT_EQ(room.find("\xff\xfa"), std::string::npos) << "no GMCP without the option";
  EXPECT_EQ(room.find('<'), std::string::npos) << "no markup without the option";
  EXPECT_NE(room.find("\x1b[32mnorth\x1b[0m"), std::string::npos);

  // Every colour form: 16 colours here, 256 in the store, 24-bit in the inn.
  EXPECT_NE(room.find("\x1b[1;34mdeep blue fountain"), std::string::npos);
  // "n" is short for north. The move lowers the points to 49, so from here on the reads wait for
  // "> ", which plain text without tags makes unambiguous.
  client.send("n\r\n");
  EXPECT_NE(client.read_until("> ").find("\x1b[38;5;130mOak shelves"), std::string::npos);
  client.send("north\r\n");
  // The refused move costs nothing: the prompt still shows the 49 left by the first one.
  EXPECT_EQ(client.read_until("> "), "You can't go that way.\r\nHP:100/100 GP:49/50> ");
  // Two commands in one write bring two prompts. The first read below drops the square, the second
  // holds the inn.
  client.send("s\r\neast\r\n");
  client.read_until("> ");
  EXPECT_NE(client.read_until("> ").find("\x1b[38;2;255;140;0mFirelight"), std::string::npos);
}

TEST(SampleGameTest, MarkupOfferedWithDoIsTakenUpByWill) {
  GameProcess game({"--markup-do", "--no-gmcp"});
  Client client(game.port());
  // Here the server asks the client with DO instead of offering with WILL, so the client agrees
  // with WILL (0xfb) where the other tests send DO.
  EXPECT_EQ(client.read_until(kNamePrompt).substr(0, 3), kDoMxp);
  client.send("\xff\xfb\x5b" "Zed\r\n");
  client.read_until("Password: ");
  client.send("pw\r\n");
  EXPECT_NE(client.read_until(kPrompt).find("<exit>north</exit>"), std::string::npos);
}

// Telnet commands inside lines are skipped, IAC IAC is a data byte both ways, an
// over-long line is cut, and the test commands send exactly what they were given (noecho
// with the echo off until the next line).
TEST(SampleGameTest, ParsesTelnetAndSendsTestCommandBytesVerbatim) {
  GameProcess game({});
  Client client(game.port());
  log_in(client, "Carol", true);

  // The line reads "echo a", a doubled 0xff, then "b <c>". Inside it sit a two-byte command (0xf1)
  // and a subnegotiation whose closing IAC SE is split over two writes, so the parser may have to
  // carry its state from one read to the next. The literal is broken before b because b is a hex
  // digit and would join the escape.
  client.send("ec\xff\xf1ho a\xff\xff" "b\xff\xfa\x18\x01\xff");
  client.send("\xf0 <c>\r\n");
  EXPECT_EQ(client.read_until(kPrompt), "a\xff\xff" "b <c>\r\n" + kPrompt);

  client.send("echo " + std::string(70000, 'x') + "\r\necho next\r\n");
  // The limit of 65536 bytes covers the whole line, "echo " included, which leaves 65531 of the
  // 70000 x's. The excess is dropped up to the line break, so "echo next" still arrives as its own
  // command.
  EXPECT_EQ(client.read_until(kPrompt), std::string(64 * 1024 - 5, 'x') + "\r\n" + kPrompt);
  EXPECT_EQ(client.read_until(kPrompt), "next\r\n" + kPrompt);

  const std::string grin = "\xF0\x9F\x98\x80";
  client.send("longline 2 <a href>\r\nlongline 0\r\n");
  // The text comes first, escaped because this client accepted markup, and then N copies of the
  // four-byte character. With N at 0 just the line break remains.
  EXPECT_EQ(client.read_until(kPrompt), "&lt;a href&gt;" + grin + grin + "\r\n" + kPrompt);
  EXPECT_EQ(client.read_until(kPrompt), "\r\n" + kPrompt);
  // The largest accepted N and the first one refused. Two million characters of four bytes make a
  // line of 8,000,000 bytes.
  client.send("longline 2000000\r\nlongline 2000001\r\n");
  std::string many;
  for (int i = 0; i < 2'000'000; ++i) many += grin;
  const std::string longest = client.read_until(kPrompt);
  EXPECT_EQ(longest.size(), many.size() + 2 + kPrompt.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both huge strings; the size check
  // above it gives a readable hint.
  EXPECT_TRUE(longest == many + "\r\n" + kPrompt);
  EXPECT_EQ(client.read_until(kPrompt), "Usage: longline N [TEXT], with N from 0 to 2000000.\r\n" + kPrompt);

  client.send("gmcp Char.Vitals {\"hp\":\"5\",\"maxhp\":100}\r\n");
  // A GMCP message is not a line, so the prompt follows it with no line break between. The oddly
  // typed "hp" value goes out unchanged.
  EXPECT_EQ(client.read_until(kPrompt), gmcp("Char.Vitals {\"hp\":\"5\",\"maxhp\":100}") + kPrompt);
  client.send("prompt Ready> \r\necho after\r\n");
  // The given text stands in for the usual prompt, trailing space included, and no line break
  // follows it, so the next command's output continues on the same line.
  EXPECT_EQ(client.read_until(kPrompt), "Ready> after\r\n" + kPrompt);
  client.send("noecho Secret: \r\necho typed\r\n");
  // The next line switches the echo back on and supplies the missing line break, and is then
  // carried out as an ordinary command, which prints "typed".
  EXPECT_EQ(client.read_until(kPrompt), kWillEcho + "Secret: " + kWontEcho + "\r\ntyped\r\n" + kPrompt);
}

// The settings a client's set-up sends are acknowledged in the game's words (names and
// values in any case); a malformed one says what the game expects.
TEST(SampleGameTest, SettingsAreAcknowledgedOrExplained) {
  GameProcess game({});
  Client client(game.port());
  log_in(client, "Fay", false);
  // All cases run on one connection, so each answer must end in the same prompt. They include the
  // upper bound 999, a number below 20, a value that is no number, spaces around the equals sign,
  // and names that are answered in lower case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cols 999", "Your screen is now 999 columns wide."},
      {"term xterm256", "Your terminal type is now xterm256."},
      {"options mxp livingmenus=on", "Option mxp livingmenus is now on."},
      {"options output temporal_reality=roundworld", "Option output temporal_reality is now roundworld."},
      {"OPTIONS Output Map ReverseColour = OFF", "Option output map reversecolour is now off."},
      {"cols 5", "Usage: cols N, with N from 20 to 999."},
      {"cols wide", "Usage: cols N, with N from 20 to 999."},
      {"term", "Usage: term TYPE, such as xterm256 or ansi."},
      {"options output usercolour=maybe", "Option output usercolour is on or off."},
      {"options output prompt=", "Option output prompt takes one word."},
      {"options output map colour=on", "There is no option called \"output map colour\"."},
      {"options", "Usage: options GROUP NAME=VALUE, such as options output usercolour=on."},
  };
  for (const auto& [command, answer] : cases) {
    client.send(command + "\r\n");
    EXPECT_EQ(client.read_until(kPrompt), answer + "\r\n" + kPrompt) << command;
  }
}

TEST(SampleGameTest, FloodDeliversEveryLineAndSurvivesAClientLeavingMidFlood) {
  GameProcess game({});
  Client client(game.port());
  log_in(client, "Dave", true);

  client.send("flood 1000\r\n");
  const std::string flood = client.read_until(kPrompt);
  // With the prompt cut off, what is left is whole lines. getline removes the "\n", so the "\r"
  // must be the last character of each.
  std::istringstream lines(flood.substr(0, flood.size() - kPrompt.size()));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // Has to stop the test, because back() on an empty string is undefined.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    // Comparing each line's number with the running count catches lost, repeated and reordered
    // lines, which the total alone would not.
    EXPECT_NE(line.find("Flood line " + std::to_string(count) + " of 1000:"), std::string::npos)
        << line;
  }
  EXPECT_EQ(count, 1000);
  // The flood has to mix the styles: bold with a 16-colour code, 256-colour text and background,
  // 24-bit colour, italics and underline, besides the markup tags.
  for (const char* form : {"\x1b[1;3", "\x1b[38;5;", "\x1b[48;5;", "\x1b[38;2;", "\x1b[3m",
                           "\x1b[4m", "<exit>north</exit>", "<send href="}) {
    EXPECT_NE(flood.find(form), std::string::npos) << form;
  }

  {
    Client leaver(game.port());
    log_in(leaver, "Erin", false);
    leaver.send("flood 1000000\r\n");
    leaver.read_until("Flood line 2000 of");
  }
  client.send("echo still here\r\n");
  client.read_until("still here\r\n" + kPrompt);
  // The client that stayed has answered above; this one shows that the server still accepts new
  // connections too.
  Client newcomer(game.port());
  EXPECT_NE(newcomer.read_until(kNamePrompt).find("Welcome"), std::string::npos);
}

TEST(SampleGameTest, PlayersInARoomHearEachOther) {
  GameProcess game({});
  Client alice(game.port());
  Client bob(game.port());
  log_in(alice, "Alice", true);
  const std::string bob_room = log_in(bob, "Bob", false);
  EXPECT_NE(bob_room.find("Alice is standing here."), std::string::npos);
  // Alice took markup and so sees the name in tags. Her prompt is sent again after the arrival,
  // which is what the read waits for.
  EXPECT_NE(alice.read_until(kPrompt).find("<talker>Bob</talker> arrives."), std::string::npos);

  alice.send("say hello <all>\r\n");
  // Escaping depends on who receives the line: Alice, with markup, gets &lt;all&gt;, while Bob,
  // without it, gets the plain brackets.
  EXPECT_EQ(alice.read_until(kPrompt), "You say: hello &lt;all&gt;\r\n" + kPrompt);
  // Bob is sitting at a prompt when this arrives, so his copy starts with a line break to get off
  // that line.
  EXPECT_EQ(bob.read_until(kPrompt), "\r\nAlice says: hello <all>\r\n" + kPrompt);

  bob.send("north\r\n");
  bob.read_until("> ");
  EXPECT_NE(alice.read_until(kPrompt).find("<talker>Bob</talker> leaves north."), std::string::npos);
  alice.send("say anyone?\r\n");
  // Waiting for Alice's own reply means her words have been handled before Bob quits, so text
  // wrongly sent to him would turn up in his last read.
  alice.read_until(kPrompt);
  bob.send("quit\r\n");
  const std::string goodbye = bob.read_to_end();
  EXPECT_EQ(goodbye.find("says"), std::string::npos) << "a player in another room hears nothing";
  EXPECT_EQ(goodbye, "Goodbye, Bob. Come back soon!\r\n");
  EXPECT_TRUE(bob.eof());
}

// A name already in play: the newcomer is asked whether to throw the other copy out;
// yes takes over the name (and shows when it last logged in), no leaves.
TEST(SampleGameTest, ANameInPlayIsAskedToThrowTheOtherCopyOut) {
  GameProcess game({});
  Client first(game.port());
  log_in(first, "Alice", false);

  Client second(game.port());
  second.read_until(kNamePrompt);
  // Written in lower case on purpose: it has to count as the same name as "Alice".
  second.send("alice\r\n");
  second.read_until("Password: ");
  second.send("pw\r\n");
  EXPECT_EQ(second.read_until(kThrowOutPrompt),
            kWontEcho + "\r\nYou are already playing.\r\n" + kThrowOutPrompt);
  second.send("perhaps\r\n");
  // An answer that is neither yes nor no repeats just the question, without the line that
  // introduced it.
  EXPECT_EQ(second.read_until(kThrowOutPrompt), kThrowOutPrompt);
  second.send("y\r\n");
  const std::string taken = second.read_until(kPrompt);
  // The first player's login is the one reported, so the time is not "never". The greeting then
  // uses the newcomer's spelling of the name.
  EXPECT_EQ(taken.rfind("Last login: ", 0), 0u) << taken;
  EXPECT_NE(taken.find(" from 127.0.0.1\r\n"), std::string::npos) << taken;
  EXPECT_EQ(taken.find("Last login: never"), std::string::npos);
  EXPECT_NE(taken.find("Welcome to Korvath Village, alice!"), std::string::npos);
  EXPECT_NE(first.read_to_end().find("Someone has logged in as you elsewhere. Goodbye.\r\n"),
            std::string::npos);
  EXPECT_TRUE(first.eof());

  Client third(game.port());
  third.read_until(kNamePrompt);
  third.send("ALICE\r\n");
  third.read_until("Password: ");
  third.send("pw\r\n");
  third.read_until(kThrowOutPrompt);
  third.send("n\r\n");
  EXPECT_EQ(third.read_to_end(), "Then come back another time.\r\n");
  EXPECT_TRUE(third.eof());
  // The refusal must leave the current holder untouched: the second client still gets answers on
  // its old connection.
  second.send("echo still mine\r\n");
  EXPECT_EQ(second.read_until(kPrompt), "still mine\r\n" + kPrompt);
}

}  // namespace
}  // namespace korvath
