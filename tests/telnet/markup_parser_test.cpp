/*
 * Checks the markup parser from raw chunks to clickable segments. buffer_markup_chunk holds back a
 * tag cut off at the end of a chunk, and parse_markup_line turns lines into segments with links
 * and menus; the helpers for attributes, entities, plain text and menu templates are also tested
 * on their own. MarkupState carries unfinished tags and element definitions from call to call, and
 * TextStyle carries colours, so the order of calls on one pair matters. The last two tests push
 * that state past its size limits and check what is dropped, what is kept and what is written to
 * stderr.
 */
#include "telnet/markup_parser.h"

#include <gtest/gtest.h>

#include "output_text.h"
#include "telnet/caps.h"

namespace korvath::telnet {
namespace {

using test::describe_segments;
using Segments = std::vector<std::string>;

// Parses the lines in order on one connection's state; gives the last line's segments.
Segments parse_lines(const std::vector<std::string>& lines, MarkupState& state, TextStyle& style) {
  // Overwritten for each line, so earlier lines count only through what they leave in state and
  // style; a test that needs their segments has to call once per line.
  std::vector<StyledSegment> last;
  for (const std::string& line : lines) last = parse_markup_line(line, style, state);
  return describe_segments(last);
}

// Starts with an empty state and style, so definitions, carries and colours from one table row
// can't reach the next.
Segments parse_lines(const std::vector<std::string>& lines) {
  MarkupState state;
  TextStyle style;
  return parse_lines(lines, state, style);
}

TEST(MarkupParserTest, LinesToSegments) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Segments segments;
  };
  // A link adds @kind:name[label>command,...] to the segment text. Labels come from the hint only
  // when it has one part more than the href, the first part being the tooltip: two commands with
  // Purchase|Appraise are labelled Buy and Value from the href, but with Shop here|purchase
  // it|appraise they become Purchase it and Appraise. In [A>b>a>b] the label is A>b and the
  // command a>b.
  const std::vector<Case> table = {
      {"send link with a hint for its label",
       {R"(You see <send href="look &text;" hint="Look at it|Look">a rose</send>.)"},
       {"You see |-|-|", "a rose|-|-| @send:a rose[Look>look a rose]", ".|-|-|"}},
      {"labels from the href templates when hints match the href count",
       {R"(<send href="buy &text;|value &text;" hint="Purchase|Appraise">a lamp</send>)"},
       {"a lamp|-|-| @send:a lamp[Buy>buy a lamp,Value>value a lamp]"}},
      {"labels from the hints after the tooltip",
       {R"(<send href="buy &text;|value &text;" hint="Shop here|purchase it|appraise">a lamp</send>)"},
       {"a lamp|-|-| @send:a lamp[Purchase it>buy a lamp,Appraise>value a lamp]"}},
      {"send without href has an empty menu", {"<send>x</send>"}, {"x|-|-| @send:x[]"}},
      {"exit keeps its name as label and command", {"<exit>north</exit>"}, {"north|-|-| @exit:north[north>north]"}},
      {"talker is a player with no menu", {"<talker>Bob</talker>"}, {"Bob|-|-| @player:Bob[]"}},
      {"element definition gives shopit its menu",
       {R"(<!ELEMENT shopit '<send href="buy &text;">'>)", "<shopit>a lamp</shopit>"},
       {"a lamp|-|-| @shopitem:a lamp[Buy>buy a lamp]"}},
      {"shopit without a definition", {"<shopit>a lamp</shopit>"}, {"a lamp|-|-| @shopitem:a lamp[]"}},
      {"definition names are case-insensitive",
       {R"(<!EL ShopCat '<send href="list &text;">'>)", "<shopcat>weapons</shopcat>"},
       {"weapons|-|-| @shopcat:weapons[List>list weapons]"}},
      {"the other element-based kinds",
       {R"(<!EL livingpopup '<send href="look &text;|kill &text;" hint="Look|Kill">'>)",
        "<livingpopup>an orc</livingpopup><invobjectpopup>a key</invobjectpopup>"
        "<floorobjectpopup>a coin</floorobjectpopup>"},
       {"an orc|-|-| @living:an orc[Look>look an orc,Kill>kill an orc]", "a key|-|-| @invobject:a key[]",
        "a coin|-|-| @object:a coin[]"}},
      {"capital tags, single-quoted href keeps its quotes",
       {"<SEND HREF='north'>Go</SEND>"},
       {"Go|-|-| @send:Go['north'>'north']"}},
      {"stray closing tags and unknown tags vanish without splitting text",
       {"a</send>b<b>c<color red>d<SUPPORT><VERSION><>e<!-- note -->f"},
       {"abcdef|-|-|"}},
      {"a link still open at the end of the line goes out plain", {"<send href='x'>text"}, {"text|-|-|"}},
      {"SGR inside a link colours the whole link",
       {"<send href=\"a\">x\x1b[31my</send>z"},
       {"xy|#aa0000|-| @send:xy[A>a]", "z|#aa0000|-|"}},
      {"SGR outside a link splits segments", {"a\x1b[1mb"}, {"a|-|-|", "b|-|-|B"}},
      {"entities: four only, one pass each",
       {"&amp;lt; &lt;b&gt; &quot;q&quot; &nbsp; &#65;"},
       {"&lt; <b> \"q\" &nbsp; &#65;|-|-|"}},
      {"entities in link text and name",
       {R"(<send href="say &text;">fish &amp; chips</send>)"},
       {"fish & chips|-|-| @send:fish & chips[Say>say fish & chips]"}},
      {"a new link replaces the open one; its text so far goes out plain",
       {R"(<send href="a">one<exit>two</exit>)"},
       {"one|-|-|", "two|-|-| @exit:two[two>two]"}},
      {"a closing tag of another name leaves the link open",
       {"<exit>north</send> way</exit>"},
       {"north way|-|-| @exit:north way[north way>north way]"}},
      {"closing tag with blanks", {"<exit>n</ EXIT >"}, {"n|-|-| @exit:n[n>n]"}},
      {"a link around no text still gives a segment", {R"(<send href="x"></send>)"}, {"|-|-| @send:[X>x]"}},
      {"a definition inside a link leaves it alone",
       {"<exit>no<!EL x 'y'>rth</exit>"},
       {"north|-|-| @exit:north[north>north]"}},
      {"quoted > does not end a tag", {R"(<send href="a>b">x</send>)"}, {"x|-|-| @send:x[A>b>a>b]"}},
      {"lone ESC, > and & stay in the text", {"a>b \x1b c & d"}, {"a>b \x1b c & d|-|-|"}},
      {"Latin-1 text becomes UTF-8", {"<exit>s\xfc" "d</exit>"}, {"s\xc3\xbc" "d|-|-| @exit:s\xc3\xbc" "d[s\xc3\xbc" "d>s\xc3\xbc" "d]"}},
      {"an unterminated tag continues on the next line",
       {"<send href=\"a", "\">b</send>"},
       {"b|-|-| @send:b[A>a]"}},
      {"a stray < swallows text up to the next >", {"HP: 10 < 20", "x> after"}, {" after|-|-|"}},
  };
  for (const Case& c : table) {
    // Names the row in a failure message, since the expected segments alone don't say which rule
    // was broken.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_lines(c.lines), c.segments);
  }
}

TEST(MarkupParserTest, StrayLessThanIsCarriedToTheNextLine) {
  MarkupState state;
  TextStyle style;
  // Text before the < goes out at once; everything from the < on waits for a closing > in a later
  // line.
  EXPECT_EQ(parse_lines({"HP: 10 < 20"}, state, style), Segments{"HP: 10 |-|-|"});
  EXPECT_EQ(state.line_carry, "< 20");
  EXPECT_EQ(parse_lines({"<"}, state, style), Segments{});
  // The next line is appended to the carry with nothing in between. That is also why a tag broken
  // inside a quoted href joins up without a stray blank.
  EXPECT_EQ(state.line_carry, "< 20<");
}

TEST(MarkupParserTest, ElementDefinitionsAreStoredAsWritten) {
  struct Case {
    std::vector<std::string> lines;
    std::map<std::string, std::string> definitions;
  };
  // Names are stored in lower case, bodies without decoding their entities. Only the first
  // single-quoted string counts, and a later definition of the same name replaces the earlier one.
  // The last row stores nothing: its body is empty, in double quotes, absent, or never closed.
  const std::vector<Case> table = {
      {{"<!ELEMENT Foo '<send href=\"&text;\">'>"}, {{"foo", "<send href=\"&text;\">"}}},
      {{"<!EL   foo 'a' 'b'>"}, {{"foo", "a"}}},
      {{"<!el foo 'a&amp;b' trailing>"}, {{"foo", "a&amp;b"}}},
      {{"<!EL foo 'a'>", "<!EL FOO 'b'>"}, {{"foo", "b"}}},
      {{"<!EL foo ''>", "<!EL bar \"x\">", "<!EL>", "<!EL baz 'open>"}, {}},
  };
  for (const Case& c : table) {
    MarkupState state;
    TextStyle style;
    // The segments are ignored, as a definition shows only in the state.
    parse_lines(c.lines, state, style);
    EXPECT_EQ(state.element_definitions, c.definitions) << c.lines.front();
  }
}

TEST(MarkupParserTest, ChunksHoldBackUnfinishedTagsAndRewriteBreaks) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> outputs;
    std::string carry;
  };
  // Outside a tag <br> becomes a newline; inside one it becomes a single blank, taking in a blank
  // already before it. Escape sequences are removed inside a tag and left alone outside. Quotes
  // count in plain text too: the apostrophe in "don't" opens a quote, so the < after it isn't
  // taken for a tag start and nothing is held back, whereas a closed pair of double quotes lets
  // the later <tag be held.
  const std::vector<Case> table = {
      {{"a<BR>b<bR>c"}, {"a\nb\nc"}, ""},
      {{"<send href='x<br>y'>"}, {"<send href='x y'>"}, ""},
      {{"<send href='x <Br>y'>"}, {"<send href='x y'>"}, ""},
      {{"text <send hr"}, {"text "}, "<send hr"},
      {{"don't <send hr"}, {"don't <send hr"}, ""},
      {{"a <se", "nd>b"}, {"a ", "<send>b"}, ""},
      {{"a<br", ">b"}, {"a", "\nb"}, ""},
      {{"<x \x1b[31mred\x1b>y \x1b[1mz"}, {"<x red>y \x1b[1mz"}, ""},
      {{"<x \x1b[31"}, {""}, "<x \x1b[31"},
      {{"<tag '>'>x"}, {"<tag '>'>x"}, ""},
      {{"<a><b"}, {"<a>"}, "<b"},
      // Long runs of text between the characters that matter.
      {{"a long run of plain text <send href"}, {"a long run of plain text "}, "<send href"},
      {{"it's a long run of plain text <send href"}, {"it's a long run of plain text <send href"}, ""},
      {{"a long text \"with <x> quoted\" and then <tag"}, {"a long text \"with <x> quoted\" and then "}, "<tag"},
      {{"a long text with a <tag 'x>y' done> and more text after it"},
       {"a long text with a <tag 'x>y' done> and more text after it"}, ""},
  };
  for (const Case& c : table) {
    MarkupState state;
    std::vector<std::string> outputs;
    // One state serves all chunks of a row: "a <se" gives "a " and holds "<se", which the next
    // chunk "nd>b" completes to "<send>b".
    for (const std::string& chunk : c.chunks) outputs.push_back(buffer_markup_chunk(state, chunk));
    EXPECT_EQ(outputs, c.outputs) << c.chunks.front();
    EXPECT_EQ(state.chunk_carry, c.carry) << c.chunks.front();
  }
}

TEST(MarkupParserTest, TagAttributes) {
  // Stands for an attribute that is missing or whose double quote is never closed; an attribute
  // with nothing after its = gives an empty value instead.
  const std::optional<std::string_view> absent;
  // Only double quotes delimit a value, so 'north' keeps its single quotes. An unquoted value
  // skips leading blanks and ends at a blank or a >. The name is matched at its first occurrence
  // followed by =, even within a longer word or another value, as the xhref and hint rows show.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string_view>>> table = {
      {R"(send href="look &text;" hint="a|b")", "href", "look &text;"},
      {R"(send href="look &text;" hint="a|b")", "hint", "a|b"},
      {"SEND HREF='north'", "href", "'north'"},
      {"send href=  north south", "href", "north"},
      {"send href=a>b", "href", "a"},
      {"send href=", "href", ""},
      {"send href=   ", "href", ""},
      {R"(send href="open)", "href", absent},
      {"send", "href", absent},
      {"send xhref=a href=b", "href", "a"},
      {R"(send hint="href=inside" href=b)", "href", "inside\""},
  };
  for (const auto& [tag, name, value] : table) EXPECT_EQ(tag_attribute(tag, name), value) << tag;
}

TEST(MarkupParserTest, EntitiesAndPlainText) {
  // Decoded text isn't scanned again: &amp;lt; ends as &lt; and not as <. Names outside the four,
  // and numeric entities, stay as written.
  const std::vector<std::pair<std::string, std::string>> entities = {
      {"&amp;lt;", "&lt;"},
      {"&lt;&gt;&quot;&amp;", "<>\"&"},
      {"&nbsp;&#60;&apos;&ob;", "&nbsp;&#60;&apos;&ob;"},
      {"a & b", "a & b"},
  };
  for (const auto& [in, out] : entities) EXPECT_EQ(decode_entities(in), out) << in;

  // Tags, escapes and blanks, including the bytes a0 and 85, each leave a blank; runs then shrink
  // to one and the ends are trimmed. So a<b>c gives "a c", unlike in a parsed line, where an
  // unknown tag vanishes without a gap. An unclosed tag or sequence takes the rest of the text
  // with it.
  const std::vector<std::pair<std::string, std::string>> plain = {
      {"  a \t  b  ", "a b"},     {"a<b>c", "a c"},         {"a\x1b[31mb", "a b"}, {"a\x1b" "b", "a b"},
      {"a<b", "a"},               {"a\x1b[31", "a"},        {"x\xa0\x85y", "x y"}, {"<b></b>", ""},
  };
  for (const auto& [in, out] : plain) EXPECT_EQ(strip_to_plain_text(in), out) << in;
}

TEST(MarkupParserTest, MenusFromTemplates) {
  struct Case {
    std::string href, hint, text;
    std::vector<MenuEntry> menu;
  };
  // Empty templates are skipped, so a||b gives two entries, and a blank label falls back to the
  // one from the href. Labels start with a capital, except where the template is only a
  // placeholder: there the text itself is used, as in sword. Inserted text isn't expanded again,
  // so the text &text; survives in the command. Capitals follow Latin-1 letters into UTF-8: df
  // becomes SS, and ff becomes a letter outside Latin-1.
  const std::vector<Case> table = {
      {"look &text;", "Look at it|Look", "a rose", {{"Look", "look a rose"}}},
      {"", "", "x", {}},
      {"get &ob;|&text;", "", "sword", {{"Get", "get sword"}, {"sword", "sword"}}},
      {"a||b", "", "x", {{"A", "a"}, {"B", "b"}}},
      {"buy  <b>&text;</b>", "", "x", {{"Buy", "buy x"}}},
      {"look &text;", "tip| ", "x", {{"Look", "look x"}}},
      {"look &text;", "tip|see &ob; now", "x", {{"See x now", "look x"}}},
      {"say &text;", "", "&text;", {{"Say", "say &text;"}}},
      {"\xdf" "e", "", "", {{"SSe", "\xc3\x9f" "e"}}},
      {"\xff" "x", "", "", {{"\xc5\xb8" "x", "\xc3\xbf" "x"}}},
      {"\xe9" "a", "", "", {{"\xc3\x89" "a", "\xc3\xa9" "a"}}},
  };
  for (const Case& c : table) EXPECT_EQ(expand_link_placeholders(c.href, c.hint, c.text), c.menu) << c.href;
}

TEST(MarkupParserTest, OversizedCarriesAreCutAndParsingGoesOn) {
  MarkupState state;
  TextStyle style;
  // Eleven bytes over the limit counting the <, and with no > it can only be carried or given up.
  const std::string huge_tag = "<" + std::string(kMaxMarkupCarry + 10, 'a');

  // Spans both calls below, because the expected output holds one message from the chunk buffer
  // and one from the line parser, in that order. Capturing has to end before the checks so that
  // their own output isn't swallowed.
  testing::internal::CaptureStderr();
  const std::string passed = buffer_markup_chunk(state, "x" + huge_tag);
  const Segments line = describe_segments(parse_markup_line("ok " + huge_tag, style, state));
  const std::string diagnostics = testing::internal::GetCapturedStderr();

  EXPECT_EQ(passed, "x" + huge_tag);  // not held back: passed on as text
  EXPECT_TRUE(state.chunk_carry.empty());
  EXPECT_EQ(line, Segments{"ok |-|-|"});
  EXPECT_TRUE(state.line_carry.empty());
  EXPECT_EQ(diagnostics,
            "[telnet] unfinished markup tag longer than 65536 bytes passed on as text\n"
            "[telnet] unterminated markup tag longer than 65536 bytes dropped\n");
  // Shows that the dropped tag left nothing behind: with a carry still in place, <exit> would have
  // been read as part of it.
  EXPECT_EQ(parse_lines({"<exit>n</exit>"}, state, style), Segments{"n|-|-| @exit:n[n>n]"});
}

TEST(MarkupParserTest, ElementDefinitionsAreCapped) {
  MarkupState state;
  TextStyle style;
  testing::internal::CaptureStderr();
  // The <= makes one definition more than the limit, e0 to e1024, so the last one is refused and
  // gives the first message.
  for (size_t i = 0; i <= kMaxElementDefinitions; ++i) {
    parse_markup_line("<!EL e" + std::to_string(i) + " 'x'>", style, state);
  }
  // Replacing a known name is allowed with the table full, as the count doesn't grow.
  parse_markup_line("<!EL e0 'replaced'>", style, state);
  // Half the byte limit: e1 fits with this body, but the same body for e2 would bring the two to
  // the whole limit, with the other definitions on top.
  const std::string big(kMaxElementDefinitionBytes / 2, 'd');
  parse_markup_line("<!EL e1 '" + big + "'>", style, state);
  parse_markup_line("<!EL e2 '" + big + "'>", style, state);
  const std::string diagnostics = testing::internal::GetCapturedStderr();

  EXPECT_EQ(state.element_definitions.size(), kMaxElementDefinitions);
  EXPECT_FALSE(state.element_definitions.contains("e1024"));
  EXPECT_EQ(state.element_definitions.at("e0"), "replaced");
  EXPECT_EQ(state.element_definitions.at("e1"), big);
  // A refused replacement leaves the old definition in place instead of removing it.
  EXPECT_EQ(state.element_definitions.at("e2"), "x");
  EXPECT_LE(state.element_definition_bytes, kMaxElementDefinitionBytes);
  const std::string line =
      "[telnet] element definition dropped: more than 1024 definitions or 1048576 bytes\n";
  // One line for e1024, refused by count, and one for e2, refused by bytes; both limits share the
  // same message.
  EXPECT_EQ(diagnostics, line + line);
}

}  // namespace
}  // namespace korvath::telnet
