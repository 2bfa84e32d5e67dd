/*
 * Fills one page's outbox with 400 lines and drains it in bounded deliveries, checking after each
 * that the hub's backlog fell by exactly the memory of the messages taken.
 */
#include "shell/browser_hub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telnet/connection_event.h"

namespace korvath::shell {
namespace {

telnet::ConnectionEvent line_event(uint64_t id, size_t length) {
  telnet::StyledSegment segment;
  segment.text = std::string(length, 'x');
  return {telnet::ConnectionEvent::Line{id, {segment}}};
}

// A page's backlog is the memory its outbox holds, and the page takes it a delivery at
// a time, so what waits stays counted until it leaves.
TEST(BrowserHub, APagesBacklogCountsWhatItsOutboxHoldsUntilEachDeliveryLeaves) {
  BrowserHub hub;
  auto outbox = hub.attach([] {});
  constexpr size_t kLines = 400;
  constexpr size_t kLength = 2000;
  size_t text = 0;
  for (uint64_t id = 1; id <= kLines; ++id) {
    const telnet::ConnectionEvent event = line_event(id, kLength);
    text += telnet::short_json(std::get<telnet::ConnectionEvent::Line>(event.value)).size();
    hub.emit_line(telnet::LineForPage(event));
  }
  const size_t held = hub.backlog_bytes();
  // At least the text plus one message object per line; staying below twice the text limits the
  // overhead of holding it.
  EXPECT_GE(held, text + kLines * sizeof(PageMessage));
  EXPECT_LT(held, 2 * text);

  constexpr size_t kDelivery = 256 * 1024;
  bool more = false;
  uint64_t next_id = 1;
  size_t deliveries = 0;
  do {
    const size_t before = hub.backlog_bytes();
    std::vector<PageMessage> taken = hub.take(outbox, kDelivery, more);
    ASSERT_FALSE(taken.empty());
    size_t size = 0;
    size_t memory = 0;
    for (const PageMessage& message : taken) {
      EXPECT_TRUE(message.line);
      // Ids run on across deliveries, so a lost, repeated or reordered line fails here.
      EXPECT_TRUE(message.json.starts_with("[" + std::to_string(next_id++) + ",")) << message.json.substr(0, 20);
      // size() is held against the delivery bound, memory() against the backlog.
      size += message.size();
      memory += message.memory();
    }
    EXPECT_LE(size, kDelivery);
    EXPECT_EQ(hub.backlog_bytes(), before - memory);
    ++deliveries;
  } while (more);
  EXPECT_EQ(next_id, kLines + 1);
  EXPECT_EQ(hub.backlog_bytes(), 0u);
  // Over 800,000 bytes of text cannot leave in one delivery of 262,144.
  EXPECT_GT(deliveries, 1u);
}

}  // namespace
}  // namespace korvath::shell
