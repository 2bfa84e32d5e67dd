/*
 * Checks how a TelnetParser splits a byte stream into text and outputs: answers to send, flags and
 * events. One table of inputs with expected results serves two tests, first read in one piece and
 * then cut at each possible place, which shows that the parser keeps its state between reads. The
 * remaining tests cover the exact bytes of the GMCP registration and the size limit for
 * subnegotiations. Expected outputs are compared as strings such as "send 255 253 1", where
 * numbers are byte values.
 */
#include "telnet/telnet_parser.h"

#include <gtest/gtest.h>

#include "output_text.h"
#include "telnet/caps.h"
#include "telnet/telnet_options.h"

namespace korvath::telnet {
namespace {

using test::bytes;
using test::describe_all;

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;


struct Feed {
  std::string text;
  std::vector<std::string> outputs;
};

// One parser takes all the chunks, so a command cut in two can complete. Text and outputs are
// appended from chunk to chunk, which leaves the same totals for the same bytes however they are
// split.
Feed run(const std::vector<std::string>& chunks) {
  TelnetParser parser;
  Feed result;
  std::vector<ProcessorOutput> out;
  for (const std::string& chunk : chunks) parser.feed(chunk, result.text, out);
  result.outputs = describe_all(out);
  return result;
}

struct Case {
  const char* name;
  std::string input;
  std::string text;
  std::vector<std::string> outputs;
};

// Inputs are whole: each case ends outside a command, so it can be cut anywhere and still give the
// same result. Numbers in the answers can be followed by hand. For the window size, 255 251 31
// agrees to the option, then 255 250 31 opens the data, 0 250 is the width, 0 50 the height, and
// 255 240 closes it. Literals such as "a\xff" "b" are split because a hex escape would otherwise
// swallow the "b" as another digit.
std::vector<Case> cases() {
  return {
      {"plain text", "hello\r\n", "hello\r\n", {}},
      {"IAC IAC is the character 0xFF", "a" + bytes({IAC, IAC}) + "b", "a\xff" "b", {}},
      {"IAC GA and other commands below SB are dropped",
       "HP>" + bytes({IAC, 249, IAC, 241, IAC, SE}) + "x", "HP>x", {}},
      {"WILL ECHO", bytes({IAC, WILL, 1}), "", {"send 255 253 1", R"(event {"type":"echo_mode","active":true})"}},
      {"WONT ECHO", bytes({IAC, WONT, 1}), "", {"send 255 254 1", R"(event {"type":"echo_mode","active":false})"}},
      {"repeated WILL ECHO is answered each time",
       bytes({IAC, WILL, 1, IAC, WILL, 1}),
       "",
       {"send 255 253 1", R"(event {"type":"echo_mode","active":true})", "send 255 253 1",
        R"(event {"type":"echo_mode","active":true})"}},
      {"WILL SGA", bytes({IAC, WILL, 3}), "", {"send 255 253 3"}},
      {"DO SGA", bytes({IAC, DO, 3}), "", {"send 255 251 3"}},
      {"DO TTYPE", bytes({IAC, DO, 24}), "", {"send 255 251 24"}},
      {"DO NAWS sends WILL NAWS and 250x50 in one write",
       bytes({IAC, DO, 31}), "", {"send 255 251 31 255 250 31 0 250 0 50 255 240"}},
      {"DO ECHO is refused", bytes({IAC, DO, 1}), "", {"send 255 252 1"}},
      {"WILL MXP", bytes({IAC, WILL, 91}), "", {"send 255 253 91", "flag mxp_negotiated"}},
      {"DO MXP", bytes({IAC, DO, 91}), "", {"send 255 251 91", "flag mxp_negotiated"}},
      {"WILL GMCP starts the registration", bytes({IAC, WILL, 201}), "", {"send 255 253 201", "start gmcp registration"}},
      // The handshake starts once; every repeat is answered.
      {"repeated WILL GMCP",
       bytes({IAC, WILL, 201, IAC, WILL, 201}) + "x" + bytes({IAC, WILL, 201}), "x",
       {"send 255 253 201", "start gmcp registration", "send 255 253 201", "send 255 253 201"}},
      {"DO GMCP does not register", bytes({IAC, DO, 201}), "", {"send 255 251 201"}},
      {"unknown WILL (compression) refused with DONT", bytes({IAC, WILL, 86}), "", {"send 255 254 86"}},
      {"unknown DO refused with WONT", bytes({IAC, DO, 86}), "", {"send 255 252 86"}},
      {"WONT of anything but ECHO and every DONT are ignored",
       bytes({IAC, WONT, 3, IAC, WONT, 201, IAC, DONT, 1, IAC, DONT, 31}), "", {}},
      {"option 0xFF is an option, not an IAC",
       bytes({IAC, WILL, 255}) + "x" + bytes({IAC, DO, 255}) + "y", "xy", {"send 255 254 255", "send 255 252 255"}},
      {"TTYPE SEND twice gets the same reply twice",
       bytes({IAC, SB, 24, 1, IAC, SE, IAC, SB, 24, 1, IAC, SE}),
       "",
       {"send 255 250 24 0 `xterm-256color` 255 240", "send 255 250 24 0 `xterm-256color` 255 240"}},
      {"TTYPE other than SEND, unknown options and empty subnegotiations are ignored",
       bytes({IAC, SB, 24, 0, IAC, SE, IAC, SB, 24, IAC, SE, IAC, SB, 86, 1, 2, IAC, SE, IAC, SB, IAC, SE}), "", {}},
      {"GMCP message",
       bytes({IAC, SB, 201}) + R"(Char.Vitals {"hp":10})" + bytes({IAC, SE}),
       "",
       {"flag gmcp_active", R"(event {"type":"gmcp","module":"Char.Vitals","data":"{\"hp\":10}"})"}},
      {"GMCP module alone gets {} as data",
       bytes({IAC, SB, 201}) + "Core.Ping" + bytes({IAC, SE}),
       "",
       {"flag gmcp_active", R"(event {"type":"gmcp","module":"Core.Ping","data":"{}"})"}},
      {"GMCP data is not trimmed",
       bytes({IAC, SB, 201}) + "A  1" + bytes({IAC, SE, IAC, SB, 201}) + "B " + bytes({IAC, SE}),
       "",
       {"flag gmcp_active", R"(event {"type":"gmcp","module":"A","data":" 1"})", "flag gmcp_active",
        R"(event {"type":"gmcp","module":"B","data":""})"}},
      {"IAC IAC inside a subnegotiation is one 255; invalid UTF-8 becomes U+FFFD",
       bytes({IAC, SB, 201}) + "M x" + bytes({IAC, IAC, 0xc3}) + "(" + bytes({IAC, SE}),
       "",
       {"flag gmcp_active", "event {\"type\":\"gmcp\",\"module\":\"M\",\"data\":\"x\xef\xbf\xbd\xef\xbf\xbd(\"}"}},
      {"IAC and another byte inside a subnegotiation are kept",
       bytes({IAC, SB, 201}) + "M " + bytes({IAC, 241}) + "z" + bytes({IAC, SE}),
       "",
       {"flag gmcp_active", "event {\"type\":\"gmcp\",\"module\":\"M\",\"data\":\"\xef\xbf\xbd\xef\xbf\xbdz\"}"}},
      {"text around commands is kept in order",
       "ab" + bytes({IAC, WILL, 1}) + "cd" + bytes({IAC, SB, 24, 1, IAC, SE}) + "ef",
       "abcdef",
       {"send 255 253 1", R"(event {"type":"echo_mode","active":true})",
        "send 255 250 24 0 `xterm-256color` 255 240"}},
  };
}

TEST(TelnetParserTest, AnswersAndEventsInOneFeed) {
  for (const Case& c : cases()) {
    // Names the case in each failure message, since all cases share the same checks.
    SCOPED_TRACE(c.name);
    const Feed got = run({c.input});
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.outputs, c.outputs);
  }
}

// A read may end anywhere: every split into two reads, and byte-by-byte reads,
// give what one read gives.
TEST(TelnetParserTest, CommandsSplitAcrossReadsCompleteWithTheNextRead) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A three-byte command is tried as 1+2 and 2+1 bytes. Each try uses a new parser, so nothing
    // is left over from the cut before.
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
      const Feed got = run({c.input.substr(0, cut), c.input.substr(cut)});
      EXPECT_EQ(got.text, c.text) << "cut at " << cut;
      EXPECT_EQ(got.outputs, c.outputs) << "cut at " << cut;
    }
    // The hardest split: no read holds more than one byte, so each step of a command has to be
    // remembered between reads.
    std::vector<std::string> single_bytes;
    for (char b : c.input) single_bytes.emplace_back(1, b);
    const Feed got = run(single_bytes);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.outputs, c.outputs);
  }
}

TEST(TelnetParserTest, RegistrationFramesAreExactBytes) {
  EXPECT_EQ(gmcp_hello_payload(), R"(Core.Hello {"client":"Korvath Desktop","version":"1.14.0"})");
  // The length is checked apart from the text, so an edit to both the payload and the expected
  // literal still has to be made knowingly.
  EXPECT_EQ(gmcp_hello_payload().size(), 58u);
  EXPECT_EQ(gmcp_supports_payload(),
            R"(Core.Supports.Set ["char.vitals 1","char.info 1","room.info 1","room.writtenmap 1","comm.channel 1"])");
  EXPECT_EQ(gmcp_supports_payload().size(), 100u);
  // A frame is IAC SB 201, the payload and IAC SE, with nothing added between them.
  EXPECT_EQ(gmcp_frame("ab"), bytes({IAC, SB, 201, 'a', 'b', IAC, SE}));

  std::vector<ProcessorOutput> out;
  append_gmcp_registration(out);
  // The order matters to whoever carries it out: the hello, a pause of 50 ms, then the list of
  // supported modules.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::get<SendBytes>(out[0]).bytes, bytes({IAC, SB, 201}) + gmcp_hello_payload() + bytes({IAC, SE}));
  EXPECT_EQ(std::get<Pause>(out[1]).duration, std::chrono::milliseconds(50));
  EXPECT_EQ(std::get<SendBytes>(out[2]).bytes, bytes({IAC, SB, 201}) + gmcp_supports_payload() + bytes({IAC, SE}));
}

TEST(TelnetParserTest, OversizedSubnegotiationIsDroppedAndParsingGoesOn) {
  TelnetParser parser;
  std::string text;
  std::vector<ProcessorOutput> out;
  testing::internal::CaptureStderr();
  // Starts a message and leaves it open, so the parser has to collect all that follows.
  parser.feed(bytes({IAC, SB, 201}) + "Big ", text, out);
  const std::string mebibyte(size_t{1} << 20, 'x');
  size_t largest = 0;
  // Eight chunks of 1 MiB already make 8388608 bytes, the cap itself, so together with "Big " the
  // eighth goes over it. The ninth shows that input after the drop is discarded as well.
  for (int i = 0; i < 9; ++i) {
    parser.feed(mebibyte, text, out);
    // The size is sampled after each read, because the buffer is empty again by the end and would
    // hide a peak.
    largest = std::max(largest, parser.buffered_subnegotiation_bytes());
  }
  // The first IAC SE still has to end the dropped message. If the parser had left it early, the
  // filler would show up as text; if it never left it, "after" and the small message would be
  // lost.
  parser.feed(bytes({IAC, SE}) + "after" + bytes({IAC, SB, 201}) + "Small 1" + bytes({IAC, SE}), text, out);
  const std::string diagnostics = testing::internal::GetCapturedStderr();

  EXPECT_LE(largest, kMaxSubnegotiation);
  EXPECT_EQ(parser.buffered_subnegotiation_bytes(), 0u);
  // One notice per dropped message, not one per read.
  EXPECT_EQ(diagnostics, "[telnet] subnegotiation longer than 8388608 bytes dropped\n");
  EXPECT_EQ(text, "after");
  // The dropped message leaves no trace here, not even its flag; the single gmcp_active belongs to
  // "Small".
  EXPECT_EQ(describe_all(out), (std::vector<std::string>{
                                   "flag gmcp_active", R"(event {"type":"gmcp","module":"Small","data":"1"})"}));
}

TEST(TelnetParserTest, LargeSubnegotiationUnderTheCapIsDelivered) {
  TelnetParser parser;
  std::string text;
  std::vector<ProcessorOutput> out;
  // 2 MiB is a quarter of the cap, and larger than a pending line may be, so the limit for lines
  // must not apply here.
  const std::string data(size_t{2} << 20, 'd');
  parser.feed(bytes({IAC, SB, 201}) + "M " + data + bytes({IAC, SE}), text, out);
  // The flag comes first and the event second, which is why the data is read from out[1].
  ASSERT_EQ(out.size(), 2u);
  const auto& gmcp = std::get<ConnectionEvent::Gmcp>(std::get<ConnectionEvent>(out[1]).value);
  EXPECT_EQ(gmcp.data, data);
}

}  // namespace
}  // namespace korvath::telnet
