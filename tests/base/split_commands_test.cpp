#include "base/split_commands.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitCommands, CaseTable) {
  struct Case {
    std::string text;
    Pieces pieces;
  };
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {";", {}},
      {";;", {}},
      {" ; ; ", {}},
      {"look", {"look"}},
      {"  n ; e  ", {"n", "e"}},
      {";look", {"look"}},          // one leading ";" is ignored
      {";;look", {"", "look"}},     // a second one gives an empty first command
      {"look;", {"look", ""}},      // a trailing ";" gives an empty last command
      {"n;;e", {"n", "", "e"}},
      {"n;\t;e", {"n", "", "e"}},
      {"say a\\;b", {"say a;b"}},
      {" \\; ", {";"}},
      {"a\\b;c\\", {"a\\b", "c\\"}},  // a backslash not before ";" stays
      {"a\\\\;b", {"a\\;b"}},       // only the backslash right before ";" escapes it
      {"\xc2\xa0" "look\xe3\x80\x80;\xe2\x80\xa8" "e", {"look", "e"}},
      {"say caf\xc3\xa9;", {"say caf\xc3\xa9", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_commands(c.text), c.pieces);
  }
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r\n", "a"},
      {"\xc2\x85" "a\xc2\xa0", "a"},                       // NEL, no-break space
      {"\xe1\x9a\x80" "a\xe2\x80\x8a\xe2\x80\xaf", "a"},   // ogham, hair, narrow no-break
      {"\xe2\x81\x9f" "a\xe2\x80\xa9", "a"},               // medium math space, paragraph separator
      {"\xe2\x80\x8b" "a\xe2\x80\x8b", "\xe2\x80\x8b" "a\xe2\x80\x8b"},  // zero-width space is not white space
      {"\xc3\xa9", "\xc3\xa9"},
      {"a\xff", "a\xff"},
      {"   ", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

}  // namespace
}  // namespace korvath
