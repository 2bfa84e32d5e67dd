// The text filter of session log files: every control sequence goes whole, and
// an ANSI log keeps its plain colour sequences and nothing else.
#include "services/log_text_filter.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

TEST(LogTextFilter, DropsControlsAndWholeSequences) {
  const struct {
    std::string_view text;
    std::string_view plain;  // keep_sgr false
    std::string_view ansi;   // keep_sgr true
  } cases[] = {
      {"caf\xc3\xa9 \xe4\xb8\xad\ttab\nline", "caf\xc3\xa9 \xe4\xb8\xad\ttab\nline", "caf\xc3\xa9 \xe4\xb8\xad\ttab\nline"},
      {"\x1b[0;1;38;5;208mok\x1b[m", "ok", "\x1b[0;1;38;5;208mok\x1b[m"},
      {"\x1b[?25lhidden\x1b[>1m\x1b[1 m", "hidden", "hidden"},
      {"a\x1b]0;title never ends", "a", "a"},
      {"a\x1b]0;t\x1b[31mb", "ab", "a\x1b[31mb"},
      {"a\x1bPq#0;data\x1b\\b\x1b_apc\x07" "c", "abc", "abc"},
      {"a\x1b(Bb\x1b" "7c\x1b", "abc", "abc"},
      {"a\x1b[31", "a", "a"},
      {"\xc2\xa0nbsp \xc2\x85next", "\xc2\xa0nbsp next", "\xc2\xa0nbsp next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(filter_log_text(c.text, false), c.plain);
    EXPECT_EQ(filter_log_text(c.text, true), c.ansi);
  }
}

}  // namespace
}  // namespace korvath
