/*
 * Drives a StreamProcessor with chunks and ticks and compares its outputs, in order, as readable
 * strings. A chunk passes through the telnet layer into a pending line; complete lines come out as
 * numbered events, after the answers and events of the telnet commands in the same chunk. Ticks
 * stand for time: they switch markup mode on after MXP was negotiated and flush a prompt once
 * enough of them pass without input. Closing the stream flushes what is left and reports the
 * disconnect last. Many tests feed one processor several times, so their steps depend on the state
 * left by the earlier ones.
 */
#include "telnet/stream_processor.h"

#include <gtest/gtest.h>

#include "output_text.h"
#include "telnet/caps.h"

namespace korvath::telnet {
namespace {

using test::bytes;
using test::describe_all;
using Outputs = std::vector<std::string>;

constexpr int IAC = 255, WILL = 251, SB = 250, SE = 240, GA = 249;

std::string line_event(uint64_t id, const std::string& segments_json) {
  return "event {\"type\":\"line\",\"line_id\":" + std::to_string(id) + ",\"segments\":" + segments_json + "}";
}

// The text goes into the JSON as it stands, so it must not contain quotes, backslashes or control
// characters.
std::string plain_line(uint64_t id, const std::string& text) {
  return line_event(id, "[{\"text\":\"" + text +
                            "\",\"fg\":null,\"bg\":null,\"bold\":false,\"italic\":false,\"underline\":false}]");
}

// Joins the outputs of count ticks with no input between them. An empty result therefore means
// that not one of the ticks produced anything.
Outputs quiet_ticks(StreamProcessor& p, int count) {
  Outputs all;
  for (int i = 0; i < count; ++i) {
    for (std::string& o : describe_all(p.tick())) all.push_back(std::move(o));
  }
  return all;
}

TEST(StreamProcessorTest, LinesAreNumberedAndEmptyLinesDropped) {
  StreamProcessor p;
  // The two empty lines use up no number, and "tw" waits for the rest of its line in the next
  // chunk.
  EXPECT_EQ(describe_all(p.feed("one\r\n\r\n\ntw")), (Outputs{plain_line(1, "one")}));
  // A line holding only a style sequence is not empty in this sense: it is reported with no
  // segments and takes number 3.
  EXPECT_EQ(describe_all(p.feed("o\r\n\x1b[0m\r\nthree\n")),
            (Outputs{plain_line(2, "two"), line_event(3, "[]"), plain_line(4, "three")}));
  EXPECT_EQ(p.line_counter(), 4u);
}

TEST(StreamProcessorTest, NegotiationComesBeforeTheLinesOfItsChunk) {
  StreamProcessor p;
  // The option arrives after "hello" but is answered and reported first, so a listener knows the
  // echo state before it sees any line of the chunk. "Password: " has no newline and stays
  // pending.
  const Outputs got = describe_all(p.feed("hello\r\n" + bytes({IAC, WILL, 1}) + "Password: "));
  EXPECT_EQ(got, (Outputs{"send 255 253 1", R"(event {"type":"echo_mode","active":true})", plain_line(1, "hello")}));
  EXPECT_EQ(p.pending_line(), "Password: ");
}

TEST(StreamProcessorTest, PromptIsFlushedAfterThirtyQuietTicks) {
  StreamProcessor p;
  // IAC GA marks the end of a prompt but neither adds text nor flushes it; only the count of quiet
  // ticks does, at the thirtieth.
  EXPECT_TRUE(describe_all(p.feed("Name: " + bytes({IAC, GA}))).empty());
  EXPECT_TRUE(quiet_ticks(p, 29).empty());
  EXPECT_EQ(describe_all(p.tick()), (Outputs{plain_line(1, "Name: ")}));
  EXPECT_EQ(p.pending_line(), "");
  EXPECT_TRUE(quiet_ticks(p, 100).empty());

  // Text continuing a flushed prompt is a line of its own.
  EXPECT_EQ(describe_all(p.feed("Bob\r\n")), (Outputs{plain_line(2, "Bob")}));
}

TEST(StreamProcessorTest, BytesRestartThePromptCount) {
  StreamProcessor p;
  p.feed("HP 10");
  // Twenty ticks before the ">" and 29 after it make 49 without a flush, because the new byte sets
  // the count back to zero. The thirtieth tick after it sends the whole prompt as one line.
  EXPECT_TRUE(quiet_ticks(p, 20).empty());
  p.feed(">");
  EXPECT_TRUE(quiet_ticks(p, 29).empty());
  EXPECT_EQ(describe_all(p.tick()), (Outputs{plain_line(1, "HP 10>")}));
}

TEST(StreamProcessorTest, PromptWaitsForAnUnfinishedEscapeSequence) {
  // A lone ESC and an open "ESC [" sequence both hold the prompt for as long as they stay
  // unfinished; flushing would tear the sequence in two. The "m" ends the second and shows that
  // the first is no such sequence, and the thirty ticks count from there.
  for (const std::string& tail : {std::string("\x1b"), std::string("\x1b[1;3")}) {
    StreamProcessor p;
    p.feed("HP> " + tail);
    EXPECT_TRUE(quiet_ticks(p, 100).empty());
    p.feed("m");
    EXPECT_TRUE(quiet_ticks(p, 29).empty());
    EXPECT_EQ(p.tick().size(), 1u);
  }
  // A finished sequence or an ESC not followed by "[" does not hold the prompt.
  for (const std::string& tail : {std::string("\x1b[1m"), std::string("\x1bx")}) {
    StreamProcessor p;
    p.feed("HP> " + tail);
    EXPECT_TRUE(quiet_ticks(p, 29).empty());
    EXPECT_EQ(p.tick().size(), 1u);
  }
}

TEST(StreamProcessorTest, PromptWithoutSegmentsStaysPending) {
  StreamProcessor p;
  p.feed("\x1b[31m");
  EXPECT_TRUE(quiet_ticks(p, 60).empty());
  EXPECT_EQ(p.pending_line(), "\x1b[31m");
  const Outputs got = describe_all(p.feed("red\n"));
  EXPECT_EQ(got, (Outputs{line_event(1, R"([{"text":"red","fg":"#aa0000","bg":null,"bold":false,"italic":false,"underline":false}])")}));
}

TEST(StreamProcessorTest, ServerCloseFlushesThePartialLineThenDisconnects) {
  StreamProcessor p;
  p.feed("line\nbye");
  // "line" took number 1 during the feed, so the partial line is number 2. The disconnect must
  // come after it, as the last event.
  EXPECT_EQ(describe_all(p.finish()), (Outputs{plain_line(2, "bye"), R"(event {"type":"disconnected"})"}));

  StreamProcessor q;
  // Unlike a style sequence ended by a newline, one left over at the close gives no line and uses
  // no number.
  q.feed("\x1b[0m");
  EXPECT_EQ(describe_all(q.finish()), (Outputs{R"(event {"type":"disconnected"})"}));
  EXPECT_EQ(q.line_counter(), 0u);
}

TEST(StreamProcessorTest, MarkupModeStartsAtTheNextTick) {
  StreamProcessor p;
  const std::string link = "<exit>north</exit>\n";
  // The link comes after the negotiation in the same chunk and is still plain text, tags included,
  // because the mode changes only at a tick.
  EXPECT_EQ(describe_all(p.feed("\x1b[1;32m" + bytes({IAC, WILL, 91}) + link)),
            (Outputs{"send 255 253 91", "flag mxp_negotiated",
                     line_event(1, R"([{"text":"<exit>north</exit>","fg":"#55ff55","bg":null,"bold":true,"italic":false,"underline":false}])")}));
  EXPECT_FALSE(p.mxp_mode());

  EXPECT_EQ(describe_all(p.tick()), (Outputs{R"(event {"type":"mxp_enabled"})"}));
  EXPECT_TRUE(p.mxp_mode());

  // The style carries into markup mode; a second WILL MXP is answered but not reported again.
  EXPECT_EQ(describe_all(p.feed(bytes({IAC, WILL, 91}) + link)),
            (Outputs{"send 255 253 91", "flag mxp_negotiated",
                     line_event(2, R"([{"text":"north","fg":"#55ff55","bg":null,"bold":true,"italic":false,"underline":false,)"
                                   R"("interactable":{"kind":"exit","name":"north","menu":[{"label":"north","command":"north"}]}}])")}));
  // The repeated negotiation set the flag again, but mxp_enabled is reported only once per
  // processor.
  EXPECT_TRUE(quiet_ticks(p, 5).empty());
}

TEST(StreamProcessorTest, MarkupTagsAndBreaksAcrossChunks) {
  StreamProcessor p;
  p.feed(bytes({IAC, WILL, 91}));
  p.tick();
  // An opening "<" without its ">" may still become a tag, so it is held back from the pending
  // line until the next chunk decides.
  EXPECT_TRUE(describe_all(p.feed("You see <sen")).empty());
  EXPECT_EQ(p.markup().chunk_carry, "<sen");
  // The carry and the new chunk join to a whole send tag. In its href, &text; stands for the text
  // between the tags, which gives the command "look a rose", and <BR> ends the line without any
  // newline.
  const Outputs got = describe_all(p.feed("d href=\"look &text;\">a rose</send>.<BR>Next"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], line_event(1, R"([{"text":"You see ","fg":null,"bg":null,"bold":false,"italic":false,"underline":false},)"
                                  R"({"text":"a rose","fg":null,"bg":null,"bold":false,"italic":false,"underline":false,)"
                                  R"("interactable":{"kind":"send","name":"a rose","menu":[{"label":"Look","command":"look a rose"}]}},)"
                                  R"({"text":".","fg":null,"bg":null,"bold":false,"italic":false,"underline":false}])"));
  EXPECT_EQ(p.pending_line(), "Next");
}

TEST(StreamProcessorTest, GmcpMessagesAreReportedInOrder) {
  StreamProcessor p;
  // The message sits between "a" and "b" but is reported before both, since the lines of a chunk
  // come last. Each message is preceded by its flag.
  const Outputs got = describe_all(p.feed("a\n" + bytes({IAC, SB, 201}) + R"(char.vitals {"hp":5})" + bytes({IAC, SE}) + "b\n"));
  EXPECT_EQ(got, (Outputs{"flag gmcp_active", R"(event {"type":"gmcp","module":"char.vitals","data":"{\"hp\":5}"})",
                          plain_line(1, "a"), plain_line(2, "b")}));
}

TEST(StreamProcessorTest, LatinOneTextAndIacIac) {
  StreamProcessor p;
  // Input bytes are read as Latin-1 and come out as UTF-8: 0xE9 becomes C3 A9, and the doubled IAC
  // is one 0xFF, which becomes C3 BF.
  EXPECT_EQ(describe_all(p.feed("caf\xe9 " + bytes({IAC, IAC}) + "\n")), (Outputs{plain_line(1, "caf\xc3\xa9 \xc3\xbf")}));
}

TEST(StreamProcessorTest, OverlongLineIsCutOnce) {
  StreamProcessor p;
  // Exactly the cap, so the first feed fills the line without a cut and the second is the first to
  // overflow it.
  const std::string mebibyte(kMaxPendingLine, 'x');
  testing::internal::CaptureStderr();
  p.feed(mebibyte);
  p.feed(mebibyte);
  p.feed(mebibyte);
  const size_t held = p.pending_line().size();
  const auto outputs = p.feed("tail\nnext\n");
  const std::string diagnostics = testing::internal::GetCapturedStderr();

  EXPECT_EQ(held, kMaxPendingLine);
  EXPECT_EQ(diagnostics, "[telnet] line longer than 1048576 characters cut\n");
  ASSERT_EQ(outputs.size(), 2u);
  const auto& first = std::get<ConnectionEvent::Line>(std::get<ConnectionEvent>(outputs[0]).value);
  EXPECT_EQ(plain_text(first.segments), mebibyte);
  EXPECT_EQ(describe_all({outputs[1]}), (Outputs{plain_line(2, "next")}));

  // A complete line longer than the cap in one chunk is cut the same way.
  testing::internal::CaptureStderr();
  const auto single = p.feed(mebibyte + "yz\n");
  // Takes the notice out of the test log; its text was compared above.
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(plain_text(std::get<ConnectionEvent::Line>(std::get<ConnectionEvent>(single[0]).value).segments), mebibyte);
}

}  // namespace
}  // namespace korvath::telnet
