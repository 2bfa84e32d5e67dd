// The session log writer through the dispatcher on a scratch folder: the three
// formats byte for byte, file names and formats that are refused, files that are
// never truncated, write failures (on /dev/full) and the folder picker.
#include "app/session_log_commands.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/command_harness.h"
#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/writer.h"
#include "services/session_log.h"
#include "support/fixed_paths.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Answer;
using testing::CommandHarness;
using testing::ScratchDir;

// The html preamble for Mira, byte for byte. It is compared whole, so a changed space or style
// rule in the writer must be repeated here. It ends right after the pre tag's line feed, so the
// first logged line begins a line of its own.
const std::string kPreambleMira =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Korvath Session Log \u2014 Mira \u2014 2025-03-07 09:05</title>\n"
    "<style>\n"
    "  body { background: #0a0a14; color: #c8c8c8; margin: 0; padding: 16px; }\n"
    "  pre { font-family: 'Consolas', 'Courier New', monospace; font-size: 13px;\n"
    "        line-height: 1.4; white-space: pre-wrap; word-wrap: break-word; }\n"
    "  .bold { font-weight: bold; }\n"
    "  .italic { font-style: italic; }\n"
    "  .underline { text-decoration: underline; }\n"
    "  .ts { color: #555; }\n"
    "  .sent { color: #888; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<pre>\n";

// Stands in for the desktop's dialogs: message() does nothing, and pick_folder() hands the fixed
// answer to the callback from a detached thread, so the command has to wait for a reply that does
// not come from its own call.
class PickerDialogs final : public DialogService {
 public:
  explicit PickerDialogs(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  void message(std::string_view, std::string_view, MessageKind, std::string_view) override {}
  void pick_folder(std::string_view title, std::function<void(std::optional<std::string>)> done) override {
    // Stored before the thread starts, so the title is in place by the time an answer can arrive
    // and a test looks at it.
    title_ = std::string(title);
    // The real pickers answer later, from another thread.
    std::thread([answer = answer_, done = std::move(done)] { done(answer); }).detach();
  }
  // The start value differs from an empty title on purpose: the picker test expects "", which an
  // unused default string would also give.
  std::string title_ = "<not asked>";

 private:
  // Without a value the callback gets no folder, which pick_log_folder answers as null.
  std::optional<std::string> answer_;
};

CommandRegistry log_registry() {
  CommandRegistry registry;
  add_session_log_commands(registry);
  return registry;
}

// Every harness gets an AppState of its own, so an open log does not carry over between tests. The
// handle is taken by value: a service put into the caller's handle later reaches only a harness
// made after that.
CommandHarness make_harness(AppHandle app = {}) {
  return CommandHarness(log_registry(), AppState(test::test_runtime().executor()), std::move(app));
}

// Each value is quoted as JSON, so names with a line feed or a backslash, such as "x\ny.txt",
// reach the command intact and are refused by its own name rule and not by the JSON parser.
std::string start_args(std::string_view filename, std::string_view format, std::string_view folder,
                       std::string_view character = "Mira") {
  return "{\"filename\":" + json::quote(filename) + ",\"format\":" + json::quote(format) +
         ",\"folder\":" + json::quote(folder) + ",\"character\":" + json::quote(character) + "}";
}
std::string text_args(std::string_view text) { return "{\"text\":" + json::quote(text) + "}"; }

// Drives the log commands on a scratch folder. start(), append() and stop() go through the
// dispatcher and expect success; log_open(), log_format() and open_full_device() reach into the
// state directly, so they do not depend on the commands under test.
class SessionLogTest : public ::testing::Test {
 protected:
  SessionLogTest() : harness_(make_harness()) {}

  // Starts a log and answers the path it was opened at.
  fs::path start(std::string_view filename, std::string_view format, const fs::path& folder,
                 std::string_view character = "Mira") {
    Answer a = harness_.call("log_start", start_args(filename, format, folder.string(), character));
    EXPECT_TRUE(a.ok) << a.json;
    // The answer is a JSON string, so it is decoded before it can serve as a path. The suffix
    // given to a name already taken shows up only here.
    return json::parse_any(a.json)->text;
  }
  // The command answers null even when no log is open, so success alone does not prove that a line
  // was written; that takes a look at the file.
  void append(std::string_view text) {
    Answer a = harness_.call("log_append", text_args(text));
    EXPECT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
  }
  void stop() {
    Answer a = harness_.call("log_stop");
    EXPECT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
  }
  bool log_open() {
    // A log is open exactly when this optional holds a value. The format is no sign of it, because
    // it stays after a stop.
    return harness_.with_state([](AppState& s) { return s.open_log_file.has_value(); });
  }
  std::string log_format() {
    return harness_.with_state([](AppState& s) { return s.open_log_format; });
  }
  // Puts a log on /dev/full in place of the open one: every write fails.
  void open_full_device(std::string format) {
    // /dev/full opens normally and refuses each write with "No space left on device", so the
    // failure comes at the append or the stop and not at the start. The format is set too, because
    // the footer is written for html logs only.
    harness_.with_state([format](AppState& s) {
      s.open_log_file.emplace(::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full");
      s.open_log_format = format;
      return true;
    });
  }
  // Some tests read a log that is still open, which also shows that an appended line reaches the
  // file at once and not only at the stop.
  static std::string content(const fs::path& path) { return read_file_bytes(path).value(); }

  // Declared before harness_, so the harness, with any log its state still holds, is destroyed
  // first and the folder last.
  ScratchDir dir_;
  CommandHarness harness_;
};

TEST(SessionLogParts, DecodeLogFolder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"file://C:/My%20Logs", "C:/My Logs"},
      {"file://C:/Jos%C3%A9", "C:/Jos\u00e9"},
      {"file:///home/ann/%6cogs", "/home/ann/logs"},
      {"file://C:/a%zz", "C:/a%zz"},
      {"file://C:/a%4", "C:/a%4"},
      {"file://C:/a%", "C:/a%"},
      {"file://%ff", "\xef\xbf\xbd"},
      {"FILE://C:/My%20Logs", "FILE://C:/My%20Logs"},
      {"C:\\Logs", "C:\\Logs"},
      {"/home/ann/My%20Logs", "/home/ann/My%20Logs"},
      {"file://", ""},
      {"file:/", "file:/"},
  };
  // Compared as text, because fs::path equality goes by elements and would take "a//b" for "a/b".
  for (const auto& [text, path] : cases) EXPECT_EQ(decode_log_folder(text).string(), path) << text;
}

TEST(SessionLogParts, ResolveLogFolder) {
  const fs::path home = "/home/ann";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"~/mudlogs", "/home/ann/mudlogs"},
      {"~/a/b", "/home/ann/a/b"},
      {"~", "/home/ann"},
      {"file://~/My%20Logs", "/home/ann/My Logs"},
      {"file:///srv/My%20Logs", "/srv/My Logs"},
      {"/srv/logs", "/srv/logs"},
  };
  for (const auto& [text, path] : cases) {
    Result<fs::path> resolved = resolve_log_folder(text, home);
    ASSERT_TRUE(resolved.ok()) << text << ": " << resolved.error();
    EXPECT_EQ(resolved->string(), path) << text;
  }
  for (const std::string text : {"x/y", "mudlogs", "./logs", "~ann/logs", "~logs", "", "file://logs"}) {
    Result<fs::path> resolved = resolve_log_folder(text, home);
    ASSERT_FALSE(resolved.ok()) << text;
    EXPECT_EQ(resolved.error(), "The log folder must be an absolute path or begin with ~/: '" +
                                    decode_log_folder(text).string() + "'");
  }
  // An unknown home folder has its own error, so the user is not told that a well-formed
  // "~/mudlogs" has the wrong form.
  Result<fs::path> homeless = resolve_log_folder("~/mudlogs", std::nullopt);
  ASSERT_FALSE(homeless.ok());
  EXPECT_EQ(homeless.error(), "The log folder '~/mudlogs' begins with ~, but the home folder is not known");
}

TEST(SessionLogParts, PreambleIsExactAndEscapesTheCharacter) {
  EXPECT_EQ(html_log_preamble("Mira", "2025-03-07 09:05"), kPreambleMira);
  // With both values empty the preamble is kPreambleMira less 4 bytes for "Mira" and 16 for the
  // minute: 538 - 20 = 518. Each dash counts as three bytes of UTF-8.
  EXPECT_EQ(html_log_preamble("", "").size(), 518u);
  // An empty character name leaves both dashes in place, with two spaces between them.
  EXPECT_THAT(html_log_preamble("", "t"), HasSubstr("<title>Korvath Session Log \u2014  \u2014 t</title>"));
  // The name lands inside the title element, so the five characters with a meaning in HTML are
  // escaped, each once: the ampersands of the escapes themselves stay single.
  EXPECT_THAT(html_log_preamble("<b>A&B \"q\" 'x'</b>", "t"),
              HasSubstr("\u2014 &lt;b&gt;A&amp;B &quot;q&quot; &#39;x&#39;&lt;/b&gt; \u2014"));
}

TEST_F(SessionLogTest, HtmlLogHoldsPreambleLinesAndFooter) {
  // The preamble carries the minute of the start. The clock is read on both sides of the call, and
  // either minute is accepted, so a minute that turns in between does not fail the test.
  const std::time_t before = std::time(nullptr);
  const fs::path path = start("Mira_2025-03-07_09-05.html", "html", dir_.path());
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(path, dir_ / "Mira_2025-03-07_09-05.html");
  append("a");
  // An html line goes in as given, span tags included. The writer adds only the line feed, so
  // escaping game text is up to whoever appends.
  append("<span class=\"ts\">[09:05:01] </span>b");
  stop();

  const std::string lines_and_footer = "a\n<span class=\"ts\">[09:05:01] </span>b\n</pre>\n</body>\n</html>\n";
  EXPECT_THAT(content(path),
              AnyOf(html_log_preamble("Mira", format_log_minute(before)) + lines_and_footer,
                    html_log_preamble("Mira", format_log_minute(after)) + lines_and_footer));
  EXPECT_FALSE(log_open());
}

TEST_F(SessionLogTest, AnsiAndPlainLogsHoldOnlyTheLines) {
  const struct {
    const char* format;
    const char* name;
    const char* first_line;
  } cases[] = {
      {"ansi", "Ava_2024-05-01_21-07.log", "\x1b[97;44mHi\x1b[0m there"},
      {"plain", "Ava.txt", "Hi there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path path = start(c.name, c.format, dir_.path());
    append("\x1b[97;44mHi\x1b[0m there");
    // A line feed inside the text is kept, and each append adds one at the end. The empty append
    // therefore writes a bare line feed, which is why the file ends in two.
    append("two\nlines");
    append("");
    stop();
    EXPECT_EQ(content(path), std::string(c.first_line) + "\ntwo\nlines\n\n");
    EXPECT_EQ(log_format(), c.format) << "the format stays after the stop";
  }
}

// Bytes a terminal would act on: C0 controls but tab and line feed, DEL, C1 controls.
size_t control_bytes(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // A plain char may be signed. Without the cast each byte of a multi-byte character would be
    // negative, hence below 0x20, and count as a control.
    const auto byte = static_cast<unsigned char>(s[i]);
    // In UTF-8 the C1 controls are c2 80 to c2 9f. The pair is counted once, at its first byte; c2
    // a0, the no-break space, lies just above the range and is not counted.
    const bool c1 = byte == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(s[i + 1]) <= 0x9f;
    if ((byte < 0x20 && s[i] != '\n' && s[i] != '\t') || byte == 0x7f || c1) ++n;
  }
  return n;
}

// What a game can put into a line beyond colours: a window title, a hyperlink,
// a bell, a terminal reset, screen and cursor moves, a carriage return, C1
// controls, DEL and NUL.
TEST_F(SessionLogTest, LogFilesHoldNoControlSequences) {
  // Some literals are split after a hex escape because the escape would otherwise swallow the hex
  // digits that follow, as the "c" of the reset. The NUL is added as a string of its own because
  // it would end the literal.
  const std::string hostile = std::string("\x1b]0;owned\x07title \x1b]8;;https://evil.example\x1b\\link\x1b]8;;\x1b\\ ring\x07 ") +
                              "\x1b" "c reset \x1b[2J\x1b[1;1Hmoved\rover \xc2\x9b" "31m c1\xc2\x9d" "0;t\x7f\x01" +
                              std::string(1, '\0') + "end\ttab";
  // An ESC sequence goes whole, a window title with its text included. A C1 control goes alone, so
  // what follows it stays as text: "31m" after c2 9b and "0;t" after c2 9d. The last one leaves
  // "c1" + "0;t", and with DEL, 01 and NUL gone "end" joins on as "c10;tend".
  const std::string kept = "title link ring  reset movedover 31m c10;tend\ttab";
  const std::string sgr_on = "\x1b[1;31m", sgr_off = "\x1b[0m";
  const struct {
    const char* format;
    const char* name;
    std::string appended;
    std::string logged;
  } cases[] = {
      {"plain", "a.txt", hostile, kept},
      {"html", "a.html", "<span class=\"sent\">" + hostile + "</span>", "<span class=\"sent\">" + kept + "</span>"},
      {"ansi", "a.log", sgr_on + hostile + sgr_off, sgr_on + kept + sgr_off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The character name carries a window title sequence too. Only the html log writes the name,
    // so only there is the cleaned "Mira" looked for.
    const fs::path path = start(c.name, c.format, dir_.path(), "Mi\x1b]0;x\x07ra");
    append(c.appended);
    stop();
    std::string written = content(path);
    EXPECT_THAT(written, HasSubstr(c.logged + "\n"));
    if (c.format == std::string_view("html")) {
      EXPECT_THAT(written, HasSubstr("\u2014 Mira \u2014"));
    }
    // The ANSI log's own colour sequences are all that may remain.
    for (const std::string& sgr : {sgr_on, sgr_off}) {
      // Takes out one copy of each sequence, the one the ansi case appended. A second copy would
      // stay and be counted as a control below.
      if (size_t at = written.find(sgr); at != std::string::npos) written.erase(at, sgr.size());
    }
    EXPECT_EQ(control_bytes(written), 0u) << written;
  }
}

TEST_F(SessionLogTest, TheOpenLogIsNamedUntilItIsClosed) {
  EXPECT_EQ(harness_.call("get_open_log").json, "null");
  const fs::path first = start("a.txt", "plain", dir_.path());
  EXPECT_EQ(harness_.call("get_open_log").json, json::quote(first.string()));
  // Starting b.html while a.txt is open needs no stop in between: the new log takes the place of
  // the old one.
  const fs::path second = start("b.html", "html", dir_.path());
  EXPECT_EQ(harness_.call("get_open_log").json, json::quote(second.string()));
  stop();
  EXPECT_EQ(harness_.call("get_open_log").json, "null");
}

// A line that arrives when no log is open is dropped without an error, and a stop then has nothing
// to do. Neither creates a log.
TEST_F(SessionLogTest, AppendAndStopWithoutALogAnswerNull) {
  append("dropped");
  stop();
  EXPECT_FALSE(log_open());
}

TEST_F(SessionLogTest, RefusedNamesAndFormatsLeaveTheOpenLogOpen) {
  const fs::path path = start("open.txt", "plain", dir_.path());
  // The first rows break the plain name rule: empty, dot names, slash, backslash, colon or line
  // feed. The others are well-formed names whose ending does not fit the format, a format in the
  // wrong case, or, with ".html", an ending with no name before it.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "html"},           {".", "html"},           {"..", "html"},
      {"../x.html", "html"},  {"a/b.txt", "plain"},    {"C:x.log", "ansi"},
      {"a\\b.log", "ansi"},   {"x\ny.txt", "plain"},   {"x.txt", "html"},
      {"x.html", "plain"},    {"x.log", "HTML"},       {"x.html", "HTML"},
      {".html", "html"},      {"x.exe", "plain"},      {"x", "plain"},
  };
  for (const auto& [name, format] : refused) {
    SCOPED_TRACE(name + " as " + format);
    // The folder does not exist yet, so its absence after the loop shows that name and format are
    // checked before any folder is made.
    Answer a = harness_.call("log_start", start_args(name, format, (dir_ / "new").string()));
    EXPECT_FALSE(a.ok);
    EXPECT_THAT(a.json, AnyOf(HasSubstr("Invalid log file name"), HasSubstr("Unknown log format")));
  }
  EXPECT_FALSE(fs::exists(dir_ / "new"));
  // A refused name or format also comes before the old log is closed, so lines still go to
  // open.txt. A failure to create the new file comes later and does cost the old log.
  append("still here");
  EXPECT_EQ(content(path), "still here\n");
  EXPECT_EQ(harness_.call("log_start", start_args("a/b.txt", "plain", dir_.path().string())).json,
            "\"Invalid log file name 'a/b.txt': it must be a plain file name\"");
  EXPECT_EQ(harness_.call("log_start", start_args("x.txt", "html", dir_.path().string())).json,
            "\"Invalid log file name 'x.txt': a html log must end in .html\"");
}

TEST_F(SessionLogTest, ExistingFilesAreNeverTruncated) {
  ASSERT_TRUE(write_file_atomically(dir_ / "Mira_2025-03-07_09-05.txt", "keep").ok());
  const fs::path second = start("Mira_2025-03-07_09-05.txt", "plain", dir_.path());
  // The number goes before the extension, so the name still has the ending its format demands.
  EXPECT_EQ(second, dir_ / "Mira_2025-03-07_09-05-2.txt");
  append("new");

  // Starting the open log's own name closes it and takes the next suffix.
  const fs::path third = start("Mira_2025-03-07_09-05.txt", "plain", dir_.path());
  // The plain name holds "keep" and the -2 name holds the log just closed, so -3 is the first free
  // one.
  EXPECT_EQ(third, dir_ / "Mira_2025-03-07_09-05-3.txt");
  append("newer");
  stop();
  EXPECT_EQ(content(dir_ / "Mira_2025-03-07_09-05.txt"), "keep");
  EXPECT_EQ(content(second), "new\n");
  EXPECT_EQ(content(third), "newer\n");
}

TEST_F(SessionLogTest, LinkInPlaceOfTheNameIsNotFollowed) {
  fs::create_directory(dir_ / "other");
  // The target is not created, so the link dangles: fs::exists() would follow it and call x.txt
  // free, and a plain create would then make a file in the other folder. The link itself counts as
  // a name already taken.
  fs::create_symlink(dir_ / "other" / "target.txt", dir_ / "x.txt");
  const fs::path path = start("x.txt", "plain", dir_.path());
  EXPECT_EQ(path, dir_ / "x-2.txt");
  EXPECT_FALSE(fs::exists(dir_ / "other" / "target.txt"));
}

TEST_F(SessionLogTest, NewStartClosesTheHtmlLogEvenWhenItThenFails) {
  const fs::path first = start("a.html", "html", dir_.path());
  append("line");
  ASSERT_TRUE(write_file_atomically(dir_ / "plain-file", "x").ok());

  // The folder given is a regular file, so creating b.html in it fails. By then a.html has its
  // footer and is closed, and the failure leaves no log open at all.
  Answer a = harness_.call("log_start", start_args("b.html", "html", (dir_ / "plain-file").string()));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"Failed to create log file: Not a directory\"");
  EXPECT_THAT(content(first), ::testing::EndsWith("line\n</pre>\n</body>\n</html>\n"));
  EXPECT_FALSE(log_open());
  append("dropped");
  // The append after the failed start was dropped, so nothing follows the footer.
  EXPECT_THAT(content(first), ::testing::EndsWith("</html>\n"));
}

TEST_F(SessionLogTest, FolderIsCreatedWithItsParentsFromAFileAddress) {
  const fs::path folder = dir_ / "My Logs" / "deep";
  // Only the address holds the %20. The folder on disk and the answered path have the space.
  const std::string address = "file://" + (dir_ / "My%20Logs" / "deep").string();
  Answer a = harness_.call("log_start", start_args("x.log", "ansi", address));
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, json::quote((folder / "x.log").string()));
  EXPECT_TRUE(fs::is_regular_file(folder / "x.log"));
}

TEST_F(SessionLogTest, FolderThatCannotBeCreatedIsNamedInTheError) {
  ASSERT_TRUE(write_file_atomically(dir_ / "file", "x").ok());
  const fs::path folder = dir_ / "file" / "sub";
  Answer a = harness_.call("log_start", start_args("x.log", "ansi", folder.string()));
  EXPECT_FALSE(a.ok);
  // With a regular file as parent the folder itself cannot be made, so the message names the
  // folder, unlike the failure to create the file in the test above.
  EXPECT_EQ(a.json, json::quote("Failed to create log folder '" + folder.string() + "': Not a directory"));
  // Nothing was started on this harness before, so "html" is the value a fresh state begins with.
  EXPECT_EQ(log_format(), "html") << "a failed start keeps the previous format";
}

TEST_F(SessionLogTest, WriteFailuresAreAnsweredAndKeepOrCloseTheLogAsTheyShould) {
  open_full_device("html");
  Answer a = harness_.call("log_append", text_args("x"));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"Failed to write to log: No space left on device\"");
  EXPECT_TRUE(log_open()) << "a failed append keeps the log open";

  // Stopping an html log writes the footer, which fails here too. The error is answered, but the
  // log is closed all the same, so a full disk cannot keep it open for good.
  a = harness_.call("log_stop");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"Failed to write HTML closing: No space left on device\"");
  EXPECT_FALSE(log_open());
  EXPECT_EQ(log_format(), "html");

  // A footer that cannot be written does not stop the next start.
  open_full_device("html");
  // start() also expects an ok answer, so the lost footer of the old log is not reported as a
  // failure of the new one.
  const fs::path path = start("next.txt", "plain", dir_.path());
  append("ok");
  EXPECT_EQ(content(path), "ok\n");
}

// A folder given from the home folder is made there; any other relative folder is
// refused before anything happens, so no folder appears where the program runs.
TEST(SessionLogHome, TildeFolderIsInTheHomeFolderAndARelativeOneIsRefused) {
  ScratchDir home;
  auto paths = std::make_shared<testing::FixedPaths>();
  paths->home = home.path();
  AppHandle app;
  app.paths = paths;
  CommandHarness harness = make_harness(app);

  Answer a = harness.call("log_start", start_args("a.txt", "plain", "~/mudlogs"));
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, json::quote((home / "mudlogs" / "a.txt").string()));
  EXPECT_TRUE(fs::is_regular_file(home / "mudlogs" / "a.txt"));
  // A tilde taken literally would have made a folder of that name in the working folder.
  EXPECT_FALSE(fs::exists("~"));

  a = harness.call("log_start", start_args("b.txt", "plain", "x/y"));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"The log folder must be an absolute path or begin with ~/: 'x/y'\"");
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_TRUE(harness.with_state([](AppState& s) { return s.open_log_file.has_value(); }))
      << "a refused folder leaves the open log open";

  // Session History finds, reads and deletes the logs of that folder under the same text.
  harness.call("log_stop");
  // The setting holds the text as typed, while the read and delete commands below get the absolute
  // path. Both have to lead to the same folder.
  harness.with_state([](AppState& s) { s.app_settings.log_folder = "~/mudlogs"; return true; });
  const std::string log = (home / "mudlogs" / "a.txt").string();
  a = harness.call("list_log_files", R"({"folder":"~/mudlogs"})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_NE(a.json.find(json::quote(log)), std::string::npos) << a.json;
  const std::string path_args = "{\"path\":" + json::quote(log) + "}";
  EXPECT_TRUE(harness.call("read_log_file", path_args).ok);
  EXPECT_TRUE(harness.call("delete_log_file", path_args).ok);
  EXPECT_FALSE(fs::exists(log));

  // The picker answers the folder a typed text names, or refuses it.
  for (const auto& [typed, answer] : std::vector<std::pair<std::string, std::string>>{
           {"~/Logs", json::quote((home / "Logs").string())},
           {"Logs", "\"The log folder must be an absolute path or begin with ~/: 'Logs'\""}}) {
    // The harness above has its own copy of the handle, so each typed text needs a new harness to
    // get its dialogs.
    app.dialogs = std::make_shared<PickerDialogs>(typed);
    CommandHarness picking = make_harness(app);
    a = picking.call("pick_log_folder");
    EXPECT_EQ(a.ok, typed.starts_with("~")) << typed;
    EXPECT_EQ(a.json, answer) << typed;
  }
}

TEST(SessionLogPicker, AnswersTheChosenFolderOrNull) {
  for (std::optional<std::string> answer : {std::optional<std::string>("/home/ann/Logs \u00e9"),
                                            std::optional<std::string>()}) {
    auto dialogs = std::make_shared<PickerDialogs>(answer);
    AppHandle app;
    app.dialogs = dialogs;
    CommandHarness harness = make_harness(app);
    Answer a = harness.call("pick_log_folder");
    ASSERT_TRUE(a.ok) << a.json;
    // No chosen folder is a success with null, not an error.
    EXPECT_EQ(a.json, answer ? json::quote(*answer) : "null");
    EXPECT_EQ(dialogs->title_, "");
  }
}

}  // namespace
}  // namespace korvath
