// What a page that attaches to the running back end receives first, so that a reload or
// a page opened later carries on the session: the recent output events in the order
// they were emitted, within a line and a byte budget, then the connection state and echo
// mode as they stand (last, so that a log the page starts on connecting holds no line
// twice). Events with effects (sounds, speech, scripts, timers, folder requests) and the
// commands sent (a password typed with the game's echo off is one) are never kept.
// Not thread-safe: the owner serialises record() and snapshot().
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace korvath::shell {

struct ReplayLimits {
  std::size_t lines = 5000;  // the page keeps no more output lines than this
  std::size_t bytes = std::size_t{4} << 20;
};

class SessionReplay {
 public:
  explicit SessionReplay(ReplayLimits limits = ReplayLimits());

  // One emitted event; `message` is its bridge message as the page receives it.
  void record(std::string_view name, std::string_view payload_json, const std::string& message);

  // The bridge messages that bring a new page up to date, in the order to deliver them.
  std::vector<std::string> snapshot() const;

 private:
  struct Kept {
    bool line;
    std::string message;
  };

  ReplayLimits limits_;
  std::deque<Kept> kept_;
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;
  bool connected_ = false;
  bool mxp_ = false;
  bool echo_off_ = false;
};

}  // namespace korvath::shell
