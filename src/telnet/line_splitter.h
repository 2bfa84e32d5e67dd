// Splits a connection's decoded text (Latin-1) into lines at line feeds, drops
// carriage returns, keeps the unfinished line (capped at kMaxPendingLine) and
// counts quiet ticks towards flushing it as a prompt. One connection's task only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "telnet/caps.h"

namespace korvath::telnet {

class LineSplitter {
 public:
  static constexpr uint16_t kPromptTicks = 30;

  // Calls on_line(std::string_view) for every line a line feed ends, in order,
  // with its carriage returns removed; the rest stays pending.
  template <class OnLine>
  void push(std::string_view text, OnLine&& on_line) {
    size_t pos = 0;
    while (pos < text.size()) {
      const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
      if (lf == nullptr) {
        append(text.substr(pos));
        return;
      }
      const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - text.data());
      const std::string_view piece = text.substr(pos, end - pos);
      if (pending_.empty() && !cut_ && piece.size() <= kMaxPendingLine &&
          std::memchr(piece.data(), '\r', piece.size()) == nullptr) {
        on_line(piece);
      } else {
        append(piece);
        on_line(std::string_view(pending_));
        clear_pending();
      }
      pos = end + 1;
    }
  }

  // Bytes arrived this tick: the quiet count starts again.
  void bytes_arrived() { idle_ticks_ = 0; }

  // One tick without bytes. True when the pending text has now waited 30 quiet
  // ticks and should be tried as a prompt; the count then starts again. An
  // escape sequence still arriving at the end of the pending text restarts it.
  bool quiet_tick();

  std::string_view pending() const { return pending_; }
  void clear_pending();

 private:
  void append(std::string_view text);

  std::string pending_;
  bool cut_ = false;  // the pending line reached its cap
  uint16_t idle_ticks_ = 0;
};

}  // namespace korvath::telnet
