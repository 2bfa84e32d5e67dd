// Bounded random input through the stream processor and both line parsers: no
// crash, every event well-formed, line numbers without gaps, and every buffer
// the server fills within its cap.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "telnet/ansi_parser.h"
#include "telnet/caps.h"
#include "telnet/markup_parser.h"
#include "telnet/stream_processor.h"

namespace korvath::telnet {
namespace {

// Bytes weighted towards what the parsers treat specially.
std::string random_bytes(std::mt19937& rng, size_t length) {
  // Positions are picked uniformly, so a character listed several times comes up that much more
  // often: 0xff, which starts a telnet command, stands here three times and ESC twice.
  static const std::string kAlphabet =
      std::string("\xff\xff\xff\xfa\xf0\xfb\xfc\xfd\xfe\x01\x03\x18\x1f\x5b\xc9\xf9\x1b\x1b", 18) +
      "[[;;;0123456789mmJ?<<<>>>'\"&;ltgampquotbrBR/!elELsendhrefhint=|exit talker shopit \n\n\r\t ";
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<int> coin(0, 9);
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    // One byte in ten is drawn from the whole range 0 to 255, which brings in values the alphabet
    // lacks.
    out.push_back(coin(rng) == 0 ? static_cast<char>(any(rng)) : kAlphabet[pick(rng)]);
  }
  return out;
}

// The caller keeps last_line_id for the whole life of one processor. After a mismatch it takes
// over the id just seen, so a single gap is reported once and not again for each later line.
void check_event(const ConnectionEvent& event, uint64_t& last_line_id) {
  const std::string text = to_json(event);
  EXPECT_TRUE(nlohmann::json::accept(text)) << text;
  if (const auto* line = std::get_if<ConnectionEvent::Line>(&event.value)) {
    EXPECT_EQ(line->line_id, last_line_id + 1);
    last_line_id = line->line_id;
  }
}

void check_bounds(const StreamProcessor& p) {
  EXPECT_LE(p.pending_line().size(), kMaxPendingLine);
  EXPECT_LE(p.buffered_subnegotiation_bytes(), kMaxSubnegotiation);
  EXPECT_LE(p.markup().line_carry.size(), kMaxMarkupCarry);
  EXPECT_LE(p.markup().chunk_carry.size(), kMaxMarkupCarry);
  EXPECT_LE(p.markup().element_definitions.size(), kMaxElementDefinitions);
  EXPECT_LE(p.markup().element_definition_bytes, kMaxElementDefinitionBytes);
}

TEST(RandomInputTest, StreamProcessorStaysConsistent) {
  // A fixed seed repeats the same sequence on each run of the test, so a failure can be reproduced
  // with the same standard library.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> chunk_length(0, 300);
  std::uniform_int_distribution<int> action(0, 9);
  for (int run = 0; run < 300; ++run) {
    StreamProcessor p;
    // Numbering belongs to one processor, so the first line of each run must have id 1.
    uint64_t last_line_id = 0;
    auto check = [&](const std::vector<ProcessorOutput>& outputs) {
      for (const ProcessorOutput& o : outputs) {
        if (const auto* event = std::get_if<ConnectionEvent>(&o)) check_event(*event, last_line_id);
      }
      check_bounds(p);
    };
    // Even runs negotiate MXP (IAC WILL 91) and tick once, which turns markup mode on before the
    // random input. Odd runs start in plain mode. These outputs hold no lines, so leaving them
    // unchecked does not disturb the id count.
    if (run % 2 == 0) {
      p.feed("\xff\xfb\x5b");
      p.tick();
    }
    for (int step = 0; step < 40; ++step) {
      // Seven steps in ten feed 1 to 301 bytes. The others tick 31 times without input, one more
      // than the thirty quiet ticks that flush a prompt, so partial lines also come out in the
      // middle of a run.
      if (action(rng) < 7) {
        check(p.feed(random_bytes(rng, chunk_length(rng) + 1)));
      } else {
        for (int t = 0; t < 31; ++t) check(p.tick());
      }
    }
    check(p.finish());
    // Catches an id that was used up without its line being reported, which the check on
    // consecutive events would miss at the very end.
    EXPECT_EQ(p.line_counter(), last_line_id);
    // Stops at the first bad run. The generator is shared by all runs, so run 17 can only be
    // repeated by playing runs 0 to 16 first.
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << "run " << run;
      return;
    }
  }
}

TEST(RandomInputTest, LineParsersProduceValidSegments) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> line_length(0, 200);
  // The styles and the markup state live across all 5000 lines, so what one line leaves open acts
  // on the next. Each parser has a style of its own because both update it while reading the same
  // line.
  TextStyle ansi_style;
  TextStyle markup_style;
  MarkupState state;
  for (int i = 0; i < 5000; ++i) {
    const std::string line = random_bytes(rng, line_length(rng));
    for (const auto& segments : {parse_ansi_line(line, ansi_style), parse_markup_line(line, markup_style, state)}) {
      for (const StyledSegment& s : segments) {
        const std::string text = to_json(s);
        ASSERT_TRUE(nlohmann::json::accept(text)) << text;
        // A link may have empty text, but a segment without a link and without text would carry
        // nothing.
        if (!s.interactable) {
          EXPECT_FALSE(s.text.empty());
        }
      }
    }
  }
}

// Servers that never end what they start: the held data stays within the caps.
TEST(RandomInputTest, EndlessTagLineAndSubnegotiationStayBounded) {
  StreamProcessor p;
  p.feed("\xff\xfb\x5b");
  p.tick();
  testing::internal::CaptureStderr();
  // One "<" and 1 MiB of letters make 1048577 characters, one more than a pending line may hold,
  // so the first round already overfills the line as well as the tag buffer.
  const std::string open_tag = "<" + std::string(size_t{1} << 20, 'a');
  for (int i = 0; i < 4; ++i) {
    p.feed(open_tag);
    check_bounds(p);
  }
  // Opens a GMCP subnegotiation that stays open while 10 MiB of filler arrive, 2 MiB more than the
  // cap.
  p.feed(std::string("\xff\xfa\xc9", 3));
  const std::string filler(size_t{1} << 20, 'b');
  for (int i = 0; i < 10; ++i) {
    p.feed(filler);
    check_bounds(p);
  }
  // IAC SE ends the dropped subnegotiation, the first newline ends the cut line, and the second
  // line shows that markup is still parsed after all this.
  const auto outputs = p.feed(std::string("\xff\xf0", 2) + "\n<exit>out</exit>\n");
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  const std::string passed_on = "[telnet] unfinished markup tag longer than 65536 bytes passed on as text\n";
  // Four notices for four unfinished tags, but one for the cut line and one for the
  // subnegotiation, however much more arrives. The last notice comes when the newline finally has
  // the cut line parsed as markup.
  EXPECT_EQ(diagnostics, passed_on + "[telnet] line longer than 1048576 characters cut\n" + passed_on + passed_on +
                             passed_on + "[telnet] subnegotiation longer than 8388608 bytes dropped\n" +
                             "[telnet] unterminated markup tag longer than 65536 bytes dropped\n");
  ASSERT_FALSE(outputs.empty());
  const auto& line = std::get<ConnectionEvent::Line>(std::get<ConnectionEvent>(outputs.back()).value);
  ASSERT_EQ(line.segments.size(), 1u);
  EXPECT_EQ(line.segments[0].text, "out");
}

}  // namespace
}  // namespace korvath::telnet
