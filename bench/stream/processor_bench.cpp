// Received bytes -> styled segments -> events on one connection, without the
// network: the stream processor's work over 64 KiB ticks, plus the JSON text of
// every "mud-output" line, for plain, ANSI-heavy and markup-heavy text.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <variant>

#include "telnet/connection_event.h"
#include "telnet/stream_processor.h"

namespace korvath::telnet {
namespace {

enum class Text { plain, ansi, markup };

// Enough lines that the input spans many ticks for each kind of text.
constexpr size_t kLines = 20000;
constexpr size_t kTickBytes = size_t{64} << 10;

// The number and, for ansi, the colours vary with `i`: the palette index runs from 16 to 231 and
// the red part from 0 to 255, so consecutive lines differ in their styles.
std::string make_line(Text kind, size_t i) {
  const std::string n = std::to_string(i);
  switch (kind) {
    case Text::plain:
      return "Line " + n + ": the village square is quiet; a fountain splashes in the middle.\r\n";
    case Text::ansi:
      return "\x1b[1;33mLine " + n + "\x1b[0m: \x1b[38;5;" + std::to_string(16 + i % 216) +
             "mthe village square\x1b[0m is \x1b[3mquiet\x1b[23m; \x1b[38;2;" + std::to_string(i % 256) +
             ";128;200ma fountain\x1b[0m splashes \x1b[4;36min the middle\x1b[0m.\r\n";
    case Text::markup:
      return "Line " + n +
             ": <send href=\"look fountain|drink from fountain\" hint=\"Look|Drink\">a fountain</send>, "
             "exits <exit>north</exit> and <exit>south</exit>, <talker>Someone</talker> &amp; "
             "\x1b[36m<floorobjectpopup>a lamp</floorobjectpopup>\x1b[0m.\r\n";
  }
  return {};
}

void BM_Stream(benchmark::State& state, Text kind) {
  // Built once outside the timed loop, so making the text does not count.
  std::string input;
  for (size_t i = 0; i < kLines; ++i) input += make_line(kind, i);
  const std::string_view bytes(input);

  uint64_t lines = 0;
  uint64_t json_bytes = 0;
  for (auto _ : state) {
    // A new processor for each iteration, so that no style, partial line or negotiated option
    // carries over from the previous pass.
    StreamProcessor processor;
    if (kind == Text::markup) {
      processor.feed("\xff\xfb\x5b");  // WILL MXP; markup mode starts with the next tick
      processor.tick();
    }
    // Ticks are cut at fixed byte counts, not at line ends, so a line, an escape sequence or a tag
    // can be split between two feeds. substr shortens the last tick to what is left.
    for (size_t at = 0; at < bytes.size(); at += kTickBytes) {
      for (const ProcessorOutput& output : processor.feed(bytes.substr(at, kTickBytes))) {
        const auto* event = std::get_if<ConnectionEvent>(&output);
        // Outputs of other types, and connection events other than lines, are passed over and do
        // not enter the counts.
        if (event == nullptr || !std::holds_alternative<ConnectionEvent::Line>(event->value)) continue;
        // Encoding is part of the measured work; adding up the sizes also uses its result.
        json_bytes += to_json(*event).size();
        ++lines;
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  // kIsRate divides the total of all iterations by the measured time.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  // Both sums cover all iterations, so their quotient is the average size of one line's JSON.
  state.counters["json_bytes/line"] = static_cast<double>(json_bytes) / static_cast<double>(lines);
}

BENCHMARK_CAPTURE(BM_Stream, plain, Text::plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stream, ansi, Text::ansi)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stream, markup, Text::markup)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::telnet

BENCHMARK_MAIN();
