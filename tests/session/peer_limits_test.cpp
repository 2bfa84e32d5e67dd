// Servers that misbehave cannot hang the back end or make it hold unbounded data:
// the connect deadline, the write deadline, a disconnect while a write is blocked,
// and the input buffer's cap while the processor falls behind.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "game_process.h"
#include "loopback.h"
#include "session_harness.h"

namespace korvath::testing {
namespace {

// More than the loopback socket buffers hold, so writing it blocks on a silent peer.
const std::string kHugeLine(16 << 20, 'x');

// A zero wait only polls, so the checks can run between clock steps without blocking.
bool ready(std::future<void>& f) { return f.wait_for(0s) == std::future_status::ready; }
bool ready(std::future<Answer>& f) { return f.wait_for(0s) == std::future_status::ready; }

// Starts writing kHugeLine and waits (real time) until the write holds the writer lock.
std::future<void> start_blocked_write(SessionHarness& h) {
  auto handle = h.connection();
  EXPECT_TRUE(handle);
  if (!handle) return {};
  auto write = telnet::send_line(*handle, kHugeLine);
  auto written = h.start(std::move(write));
  FifoMutex& writer = handle->shared().writer_lock;
  // A successful try_lock means the write has not taken the lock yet, so it is given back at once
  // and tried again, for about 10 s (1000 rounds of 10 ms).
  for (int i = 0; i < 1000 && writer.try_lock(); ++i) {
    writer.unlock();
    std::this_thread::sleep_for(10ms);
  }
  // Holding the lock only shows that the write began; the pause gives it time to finish if the
  // socket buffers could take the whole line.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(ready(written)) << "the write should be blocked by the silent server";
  return written;
}

TEST(PeerLimitsTest, ConnectGivesUpAtItsDeadline) {
  FullListener listener;
  SessionHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  const auto start = clock.steady_now();
  auto answer = h.call_async("connect", connect_args(listener.port()));

  // Stops 100 ms short of the 15 s deadline, so a connect that gives up early fails the next
  // check.
  pump_until(clock, [&] { return clock.steady_now() >= start + 14900ms; });
  EXPECT_FALSE(ready(answer));
  ASSERT_TRUE(pump_until(clock, [&] { return ready(answer); }, 1s));
  const Answer got = answer.get();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.json, "\"connecting to 127.0.0.1:" + std::to_string(listener.port()) + " timed out after 15 s\"");
  EXPECT_FALSE(h.connection());
  EXPECT_EQ(h.events().size(), 0u);
}

TEST(PeerLimitsTest, DisconnectDoesNotWaitBehindABlockedWrite) {
  SilentServer server;
  telnet::ConnectionLimits limits;
  // An hour cannot pass on the real clock during the test, so the write ending within 20 s below
  // must come from the disconnect.
  limits.write_timeout = std::chrono::hours(1);
  SessionHarness h(real_clock(), limits);
  ASSERT_EQ(h.call("connect", connect_args(server.port())).json, "null");
  server.accept_client();

  auto written = start_blocked_write(h);

  const Answer answer = h.call("disconnect");
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(written.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(h.connection());
  EXPECT_EQ(h.events().all().back().payload, "\"disconnected\"");
}

TEST(PeerLimitsTest, ABlockedWriteTimesOutAndTheConnectionIsLost) {
  SilentServer server;
  SessionHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  ASSERT_EQ(h.call("connect", connect_args(server.port())).json, "null");
  server.accept_client();

  // Read before the write begins, so the write's 15 s cannot end before start + 15 s. The real
  // sleeps in the helper do not move the manual clock.
  const auto start = clock.steady_now();
  auto written = start_blocked_write(h);
  ::testing::internal::CaptureStderr();
  pump_until(clock, [&] { return clock.steady_now() >= start + 14900ms; });
  EXPECT_FALSE(ready(written));

  const bool lost =
      pump_until(clock, [&] { return h.events().find(is_status("connection-lost")).has_value(); }, 10s);
  // Ends the capture before the assertion, which would otherwise leave the test with stderr still
  // redirected.
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(lost);
  EXPECT_NE(diagnostics.find("[telnet] write to the game server timed out after 15 s; connection closed\n"),
            std::string::npos)
      << diagnostics;
  EXPECT_EQ(written.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(h.connection());
}

// The number in "Flood line N of M" of a line's text, or 0.
uint64_t flood_number(const std::string& text) {
  const size_t at = text.find("Flood line ");
  if (at == std::string::npos) return 0;
  uint64_t n = 0;
  const char* begin = text.data() + at + 11;
  std::from_chars(begin, text.data() + text.size(), n);
  return n;
}

// With the clock still, the buffer fills to its cap; moving the clock then drains it, and the ids
// and flood numbers show that nothing was dropped or reordered.
TEST(PeerLimitsTest, InputBufferStaysCappedWhileTheProcessorFallsBehindAndNothingIsLost) {
  constexpr uint64_t kLines = 100000;
  GameProcess game({"--no-gmcp"});
  SessionHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  ASSERT_EQ(h.call("connect", game.connect_args()).json, "null");
  auto handle = h.connection();
  ASSERT_TRUE(handle);

  // The processor only runs when the clock moves; until then the reader fills the buffer.
  h.send("Tester");
  h.send("secret");
  h.send("flood " + std::to_string(kLines));
  for (int i = 0; i < 400 && handle->input_size() < telnet::kMaxInputBuffer; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(handle->input_size(), telnet::kMaxInputBuffer);
  std::this_thread::sleep_for(300ms);
  // Leaves room for one last read begun just under the cap: at most kMaxInputBuffer - 1 +
  // kReadChunk bytes.
  EXPECT_LT(handle->input_size(), telnet::kMaxInputBuffer + telnet::kReadChunk);

  size_t scanned = 0;
  ASSERT_TRUE(pump_until(
      clock,
      [&] {
        // Taken before the search, so events that arrive during it are looked at in the next round
        // instead of being skipped.
        const size_t upto = h.events().size();
        auto last = h.events().find([&](const Event& e) {
          auto line = as_line(e);
          return line && flood_number(line->text) == kLines;
        }, scanned);
        scanned = upto;
        return last.has_value();
      },
      3600s));

  uint64_t expected = 1;
  uint64_t previous_id = 0;
  for (const OutputLine& line : lines_of(h.events().all())) {
    // Ids count every line from 1, login lines included, so a gap or repeat outside the flood
    // shows too.
    EXPECT_EQ(line.id, previous_id + 1);
    previous_id = line.id;
    if (const uint64_t n = flood_number(line.text); n != 0) {
      // Stops at the first mismatch, since after one lost line every later number would be off as
      // well.
      ASSERT_EQ(n, expected) << line.text;
      ++expected;
    }
  }
  EXPECT_EQ(expected, kLines + 1);
}

}  // namespace
}  // namespace korvath::testing
