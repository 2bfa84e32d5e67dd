/*
 * Collects the text of an unfinished line, without carriage returns and up to a fixed length, and
 * tells when it has sat long enough to count as a prompt. append fills the buffer, quiet_tick
 * counts ticks while text is pending, and clear_pending readies the buffer for another line.
 */
#include "telnet/line_splitter.h"

#include "telnet/latin1.h"

namespace korvath::telnet {

namespace {

// A pending-line buffer larger than this is released once its line is done.
constexpr size_t kKeptLineCapacity = size_t{64} << 10;

// True while the text ends in an escape sequence that has not finished yet.
bool ends_in_open_escape(std::string_view text) {
  // Only the last escape matters: "ESC[1;3" is still open, "ESC[1;31m" is finished by its letter.
  const size_t esc = text.rfind(kEsc);
  if (esc == std::string_view::npos) return false;
  if (esc + 1 == text.size()) return true;
  if (text[esc + 1] != '[') return false;
  for (size_t i = esc + 2; i < text.size(); ++i) {
    if (is_ascii_letter(text[i])) return false;
  }
  return true;
}

}  // namespace

void LineSplitter::append(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const void* cr = std::memchr(text.data() + pos, '\r', text.size() - pos);
    const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    std::string_view run = text.substr(pos, end - pos);
    pos = end + 1;
    if (cut_) continue;
    if (pending_.size() + run.size() > kMaxPendingLine) {
      run = run.substr(0, kMaxPendingLine - pending_.size());
      // Stays set until clear_pending, so the rest of the line is dropped and the limit reported
      // once.
      cut_ = true;
      report_limit("line longer than " + std::to_string(kMaxPendingLine) + " characters cut");
    }
    pending_.append(run);
  }
}

void LineSplitter::clear_pending() {
  pending_.clear();
  cut_ = false;
  if (pending_.capacity() > kKeptLineCapacity) pending_.shrink_to_fit();
}

bool LineSplitter::quiet_tick() {
  if (pending_.empty()) return false;
  if (ends_in_open_escape(pending_)) {
    // Restarts the count, so a half-received sequence is not taken for a prompt.
    idle_ticks_ = 0;
    return false;
  }
  if (++idle_ticks_ < kPromptTicks) return false;
  idle_ticks_ = 0;
  return true;
}

}  // namespace korvath::telnet
