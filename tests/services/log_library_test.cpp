// The session log library on a scratch folder: listing (filters, names, times,
// order, JSON), reading a log whole or in bounded parts, and the confinement of
// reading and deleting to the log folder, through the dispatcher.
#include "services/log_library.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_harness.h"
#include "app/session_log_commands.h"
#include "base/atomic_file.h"
#include "json/writer.h"
#include "services/session_log.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::Answer;
using testing::CommandHarness;
using testing::ScratchDir;

// Local time of a wall-clock reading, in seconds since the epoch.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second = 0) {
  // The tm fields count years from 1900 and months from 0, so March 2025 is stored as 125 and 2.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value makes mktime work out daylight saving for that date. A fixed 0 would shift
  // summer times by an hour in zones that observe it.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void set_modified(const fs::path& path, std::time_t modified) {
  // The first entry is the access time and the second the modification time; both get the same
  // whole second.
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Missing parent folders are created, so a path such as "sub/inner.log" works directly. A
// `modified` of 0 means "leave the current time", and the time is set last because writing the
// file would overwrite it.
void put(const fs::path& path, std::string_view content, std::time_t modified = 0) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(write_file_atomically(path, content).ok());
  if (modified != 0) set_modified(path, modified);
}

std::vector<std::string> names_of(const std::vector<LogFileEntry>& entries) {
  std::vector<std::string> names;
  for (const LogFileEntry& e : entries) names.push_back(e.name);
  return names;
}

// The names of `folder` in the order the operating system lists them.
std::vector<std::string> listing_order(const fs::path& folder) {
  // The names come unsorted and still include "." and "..", so a caller has to filter them.
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* item = ::readdir(dir)) names.push_back(item->d_name);
  ::closedir(dir);
  return names;
}

TEST(LogLibraryListing, MissingFolderEmptyTextAndFileAddressAnswerEmpty) {
  ScratchDir dir;
  put(dir / "x.log", "x");
  // The folder behind the file address exists, yet the listing is empty: list_log_files takes its
  // argument as a plain path. The log folder setting, by contrast, accepts that form.
  for (const std::string& folder : {(dir / "missing").string(), std::string(), "file://" + dir.path().string()}) {
    SCOPED_TRACE(folder);
    Result<std::vector<LogFileEntry>> entries = list_log_files(folder);
    ASSERT_TRUE(entries.ok()) << entries.error();
    EXPECT_THAT(*entries, IsEmpty());
  }
  // A path that exists but is no folder is an error, unlike a missing one.
  Result<std::vector<LogFileEntry>> on_file = list_log_files((dir / "x.log").string());
  ASSERT_FALSE(on_file.ok());
  EXPECT_EQ(on_file.error(), "Failed to read log folder: Not a directory");
}

TEST(LogLibraryListing, ListsOnlyLogNamesWithCharacterFormatAndTime) {
  ScratchDir dir;
  const std::time_t t2025 = local_time(2025, 3, 7, 9, 5, 30);
  const std::time_t t2024 = local_time(2024, 12, 31, 23, 59);
  put(dir / "Mira_2025-03-07_09-05.html", "<html>", t2025);
  put(dir / "Mira.txt", "hello", t2024);
  put(dir / "_x.log", "", local_time(2023, 1, 2, 3, 4));
  put(dir / "a.b.log", "ab", local_time(2022, 1, 1, 0, 0));
  // A directory with a log name is listed too, since entries are chosen by name alone. Its time is
  // set by hand to give it a fixed place in the order.
  fs::create_directory(dir / "dir.log");
  set_modified(dir / "dir.log", local_time(2021, 6, 6, 6, 6));
  fs::create_symlink(dir / "nowhere", dir / "gone.log");
  // These names show the edges of the filter: the extension is matched with case, a bare ".log"
  // has no stem, only the last extension counts, and subfolders are not searched.
  for (const char* skipped : {"a.TXT", "a.htm", ".log", "notes.md", "sub/inner.log", "log", "x.html.bak"}) {
    put(dir / skipped, "s");
  }

  Result<std::vector<LogFileEntry>> entries = list_log_files(dir.path().string());
  ASSERT_TRUE(entries.ok()) << entries.error();
  // The order is newest first, from 2025 down to 2021, with the entry that has no time at the end.
  ASSERT_THAT(names_of(*entries), ElementsAre("Mira_2025-03-07_09-05.html", "Mira.txt", "_x.log", "a.b.log",
                                              "dir.log", "gone.log"));
  const LogFileEntry& html = (*entries)[0];
  EXPECT_EQ(html.path, (dir / "Mira_2025-03-07_09-05.html").string());
  EXPECT_EQ(html.size, 6u);
  EXPECT_EQ(html.modified, "2025-03-07 09:05");
  EXPECT_EQ(html.character, "Mira");
  EXPECT_EQ(html.format, "html");

  // The character is the stem up to its first underscore, so "_x" gives an empty name and "a.b"
  // keeps its dot. The format follows the extension: .html gives html, .txt gives plain and .log
  // gives ansi.
  const std::vector<std::pair<std::string, std::string>> character_and_format = {
      {"Mira", "html"}, {"Mira", "plain"}, {"", "ansi"}, {"a.b", "ansi"}, {"dir", "ansi"}, {"gone", "ansi"}};
  for (size_t i = 0; i < entries->size(); ++i) {
    EXPECT_EQ((*entries)[i].character, character_and_format[i].first) << (*entries)[i].name;
    EXPECT_EQ((*entries)[i].format, character_and_format[i].second) << (*entries)[i].name;
  }
  EXPECT_EQ((*entries)[1].modified, "2024-12-31 23:59");
  // A link whose target is missing has no metadata: size 0, no time, listed last.
  EXPECT_EQ((*entries)[5].size, 0u);
  EXPECT_EQ((*entries)[5].modified, "");

  // The size is written as a bare number, and the empty-or-text fields stay quoted strings.
  EXPECT_EQ(log_entries_to_json({(*entries)[1]}),
            "[{\"name\":\"Mira.txt\",\"path\":" + json::quote((dir / "Mira.txt").string()) +
                ",\"size\":5,\"modified\":\"2024-12-31 23:59\",\"character\":\"Mira\",\"format\":\"plain\"}]");
}

TEST(LogLibraryListing, SameMinuteKeepsTheListingOrder) {
  ScratchDir dir;
  const std::time_t minute = local_time(2025, 1, 1, 12, 0);
  std::vector<std::string> created;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "c" + std::to_string(i) + ".txt";
    // The times run from 12:00:00 to 12:00:07. Sorting by seconds would put c7 first, while
    // sorting by the minute shown leaves all eight equal, so the sort must be stable.
    put(dir / name, "x", minute + i);  // seconds differ, the minute does not
    created.push_back(name);
  }
  put(dir / "older.txt", "x", minute - 60);
  std::vector<std::string> expected;
  // The expected order is taken from the folder itself, because a file system need not list files
  // in the order they were created.
  for (const std::string& name : listing_order(dir.path())) {
    if (name.starts_with("c")) expected.push_back(name);
  }
  expected.push_back("older.txt");
  Result<std::vector<LogFileEntry>> entries = list_log_files(dir.path().string());
  ASSERT_TRUE(entries.ok());
  EXPECT_THAT(names_of(*entries), ElementsAreArray(expected));
}

CommandRegistry log_registry() {
  CommandRegistry registry;
  add_session_log_commands(registry);
  return registry;
}

// Each test gets a log folder and a neighbour folder outside it, and sends its commands through
// the harness, so argument parsing and the JSON answers are covered along with the file access.
class LogFileAccessTest : public ::testing::Test {
 protected:
  LogFileAccessTest() : harness_(log_registry(), AppState(test::test_runtime().executor())) {
    put(logs_ / "Mira.txt", "line one\nline two\n");
    put(other_ / "x.log", "other");
    put(other_ / "secret.txt", "secret");
    put(logs_ / "notes.md", "notes");
    set_log_folder(logs_.string());
  }

  // An empty optional and an empty string are distinct inputs here, and both are used to mean that
  // no folder is set.
  void set_log_folder(std::optional<std::string> folder) {
    harness_.with_state([folder](AppState& s) {
      s.app_settings.log_folder = folder;
      return true;
    });
  }
  // `more` adds arguments after the path (",\"max_bytes\":10").
  Answer read(const fs::path& path, const std::string& more = "") {
    return harness_.call("read_log_file", path_args(path, more));
  }
  Answer remove(const fs::path& path) { return harness_.call("delete_log_file", path_args(path)); }
  // The extra text is pasted in unescaped before the closing brace, so it must start with a comma
  // and be valid JSON, as in {"path":"/a.log","max_bytes":10}.
  static std::string path_args(const fs::path& path, const std::string& more = "") {
    return "{\"path\":" + json::quote(path.string()) + more + "}";
  }

  // This member must stay first: logs_ and other_ are built from it, and being destroyed last it
  // outlives the harness.
  ScratchDir dir_;
  fs::path logs_ = dir_ / "logs";
  fs::path other_ = dir_ / "other";
  CommandHarness harness_;
};

TEST_F(LogFileAccessTest, ReadsAndDeletesAListedFile) {
  Answer listed = harness_.call("list_log_files", "{\"folder\":" + json::quote(logs_.string()) + "}");
  ASSERT_TRUE(listed.ok) << listed.json;
  // The path comes from the listing's own answer, which proves that a listed path can be passed
  // back unchanged. Index 0 is Mira.txt, since notes.md is not listed.
  const std::string path = json::parse(listed.json)->items.at(0).find("path")->text;

  Answer a = read(path);
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, json::quote("line one\nline two\n"));
  a = remove(path);
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "null");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(LogFileAccessTest, AcceptsTheFolderAsAFileAddressAndPathsThatResolveIntoIt) {
  // The setting may hold a file address, while the path to read stays a plain one.
  set_log_folder("file://" + logs_.string());
  EXPECT_TRUE(read(logs_ / "Mira.txt").ok);
  // The subfolder has to exist, or the system could not resolve the ".." that leads back out of
  // it.
  fs::create_directory(logs_ / "sub");
  EXPECT_TRUE(read(logs_ / "sub" / ".." / "Mira.txt").ok);
  // With the setting pointing at a link, both the real path and the path through the link are
  // accepted, so the comparison has to be made on resolved paths.
  fs::create_directory_symlink(logs_, dir_ / "logs-link");
  set_log_folder((dir_ / "logs-link").string());
  EXPECT_TRUE(read(logs_ / "Mira.txt").ok);
  EXPECT_TRUE(read(dir_ / "logs-link" / "Mira.txt").ok);
}

TEST_F(LogFileAccessTest, RefusesEverythingButALogFileOfTheLogFolder) {
  // Both links lie inside the log folder but lead out of it, so a check on the written path alone
  // would let them through.
  fs::create_symlink(other_ / "secret.txt", logs_ / "link.txt");
  fs::create_directory_symlink(other_, logs_ / "door");
  struct Case {
    const char* name;
    fs::path path;
    std::string error;
  };
  // The refusal repeats the path exactly as it was asked for, with its ".." or link name, and does
  // not reveal where it resolves to.
  const std::string outside = "Not a log file in the log folder: ";
  const std::vector<Case> cases = {
      {"other folder", other_ / "x.log", outside + (other_ / "x.log").string()},
      {"dot-dot out", logs_ / ".." / "other" / "x.log", outside + (logs_ / ".." / "other" / "x.log").string()},
      {"link to a file outside", logs_ / "link.txt", outside + (logs_ / "link.txt").string()},
      {"through a linked folder", logs_ / "door" / "secret.txt", outside + (logs_ / "door" / "secret.txt").string()},
      {"other extension", logs_ / "notes.md", "Not a log file (.html, .log or .txt): " + (logs_ / "notes.md").string()},
      {"the folder itself", logs_, "Not a log file (.html, .log or .txt): " + logs_.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = read(c.path);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, json::quote(c.error));
    // Deleting must be refused with the same text as reading, so both commands are tried on every
    // case.
    a = remove(c.path);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, json::quote(c.error));
  }
  for (std::optional<std::string> unset : {std::optional<std::string>(), std::optional<std::string>("")}) {
    set_log_folder(unset);
    EXPECT_EQ(read(logs_ / "Mira.txt").json, "\"No log folder is set\"");
    EXPECT_EQ(remove(logs_ / "Mira.txt").json, "\"No log folder is set\"");
  }
  // After all the refused deletes, each file must still be there. The link is tested with
  // is_symlink because exists would follow it and report on the target.
  EXPECT_TRUE(fs::exists(other_ / "secret.txt"));
  EXPECT_TRUE(fs::exists(other_ / "x.log"));
  EXPECT_TRUE(fs::is_symlink(logs_ / "link.txt"));
  EXPECT_TRUE(fs::exists(logs_ / "notes.md"));
  EXPECT_TRUE(fs::exists(logs_ / "Mira.txt"));
}

// The offsets count bytes of the whole file, and `end` is exclusive, so the text is end - start
// bytes long.
struct Part {
  std::string text;
  uint64_t start;
  uint64_t end;
  uint64_t size;
};

Part part_of(const Answer& a) {
  // GoogleTest's ASSERT macros need a function returning void, so this helper can only use EXPECT.
  EXPECT_TRUE(a.ok) << a.json;
  const json::Node node = *json::parse(a.json);
  return Part{node.find("text")->text, *node.find("start")->as_u64(), *node.find("end")->as_u64(),
              *node.find("size")->as_u64()};
}

TEST_F(LogFileAccessTest, ReadsALogInBoundedPartsFromTheNewestBack) {
  // Short lines, then one line far longer than a part, of two- and four-byte characters.
  std::string content;
  // The added x characters vary the line length from 7 to 14 bytes, so every short line fits in a
  // part but the cuts fall at different places.
  for (int i = 0; i < 40; ++i) content += "line " + std::to_string(i) + std::string(i % 7, 'x') + "\n";
  // Each pair takes 2 + 4 bytes, which makes 240 bytes without a newline. As 23 is no multiple of
  // 6, a cut by size alone would split characters.
  for (int i = 0; i < 40; ++i) content += "\u00e9\U0001D11E";
  content += "\nlast line\n";
  put(logs_ / "big.log", content);
  constexpr uint64_t kPart = 23;

  std::string joined;
  // The first read sends no `end` and so gets the newest part. Each later read ends where the
  // previous part started.
  std::optional<uint64_t> end;
  int parts = 0;
  for (;;) {
    std::string more = ",\"max_bytes\":" + std::to_string(kPart);
    if (end) more += ",\"end\":" + std::to_string(*end);
    const Part part = part_of(read(logs_ / "big.log", more));
    SCOPED_TRACE("part from " + std::to_string(part.start));
    ++parts;
    EXPECT_EQ(part.size, content.size());
    // The requested end is kept exactly, and only the start may move to fit a line or a character.
    // Otherwise joined parts would overlap or leave gaps.
    EXPECT_EQ(part.end, end.value_or(content.size()));
    // An empty part would never move `end` back, so the loop would not finish; ASSERT stops it
    // here.
    ASSERT_FALSE(part.text.empty());
    EXPECT_LE(part.text.size(), kPart);
    EXPECT_EQ(content.substr(part.start, part.end - part.start), part.text);
    // A part begins a line, unless no line begins in it before its last byte.
    const size_t inner_line_end = part.text.substr(0, part.text.size() - 1).find('\n');
    // A newline in the last byte is ignored because no line begins after it within the part. In
    // the middle of the long line there is no newline at all, so such a part may start mid-line.
    if (part.start > 0 && inner_line_end != std::string::npos) {
      EXPECT_EQ(content[part.start - 1], '\n');
    }
    joined.insert(0, part.text);
    if (part.start == 0) break;
    end = part.start;
  }
  EXPECT_EQ(joined, content);
  // Moving starts forward makes many parts shorter than 23 bytes, so more of them are needed than
  // the plain division gives.
  EXPECT_GT(parts, static_cast<int>(content.size() / kPart));

  // Without `end` or `max_bytes` the answer is the whole text, as it always was.
  EXPECT_EQ(read(logs_ / "big.log").json, json::quote(content));
}

TEST_F(LogFileAccessTest, APartIsBoundedWhateverIsAskedAndConfinedLikeAWholeRead) {
  // With its newline each line takes 1024 bytes, and the file is made over 1 MiB larger than the
  // largest part, so the cap has to take effect.
  const std::string line(1023, 'a');
  std::string content;
  while (content.size() <= kMaxLogPartBytes + (1 << 20)) content += line + "\n";
  put(logs_ / "huge.txt", content);
  const fs::path path = logs_ / "huge.txt";

  // The request is 2^40 bytes, too large for 32 bits, and must be capped instead of wrapping or
  // failing.
  Part part = part_of(read(path, ",\"max_bytes\":1099511627776"));
  EXPECT_LE(part.text.size(), kMaxLogPartBytes);
  // Moving the start to a line may cost less than one full line of 1024 bytes, so the part has to
  // stay nearly as large as the cap.
  EXPECT_GT(part.text.size(), kMaxLogPartBytes - line.size() - 1);
  EXPECT_EQ(part.end, content.size());
  EXPECT_EQ(content[part.start - 1], '\n');

  // `end` alone, and an `end` past the file's end.
  part = part_of(read(path, ",\"end\":4096"));
  // Four whole lines end at byte 4096. Without max_bytes the default bound is large enough to
  // reach back to the start of the file.
  EXPECT_EQ(part.start, 0u);
  EXPECT_EQ(part.text, content.substr(0, 4096));
  part = part_of(read(path, ",\"end\":99999999999,\"max_bytes\":10"));
  EXPECT_EQ(part.end, content.size());
  // The end is clamped to the file size. The last ten bytes are nine letters and the newline, and
  // as no line starts among them the part begins mid-line.
  EXPECT_EQ(part.text, "aaaaaaaaa\n");

  EXPECT_EQ(read(other_ / "x.log", ",\"max_bytes\":10").json,
            json::quote("Not a log file in the log folder: " + (other_ / "x.log").string()));
  put(logs_ / "bad.log", "good line\nok \xff\xfe\n");
  // The part covers only the last 8 of 16 bytes, yet the reported position counts from the start
  // of the file: 10 bytes of the first line plus the 3 of "ok ".
  EXPECT_EQ(read(logs_ / "bad.log", ",\"max_bytes\":8").json,
            "\"Failed to read log file: invalid UTF-8 at byte 13\"");
  // A negative bound is turned down as a bad argument, before the file is read.
  const Answer negative = read(path, ",\"max_bytes\":-1");
  EXPECT_FALSE(negative.ok);
  EXPECT_THAT(negative.json, ::testing::HasSubstr("invalid args `max_bytes` for command `read_log_file`"));
}

TEST_F(LogFileAccessTest, ReadAndDeleteFailuresAreAnswered) {
  put(logs_ / "bad.log", "ok \xff\xfe");
  EXPECT_EQ(read(logs_ / "bad.log").json, "\"Failed to read log file: invalid UTF-8 at byte 3\"");
  fs::create_directory(logs_ / "dir.log");
  // The directory passes the checks on name and folder, so the refusal comes from the system when
  // it is read.
  EXPECT_EQ(read(logs_ / "dir.log").json, "\"Failed to read log file: Is a directory\"");
  // A missing file inside the folder gets the system's own text, not the refusal for paths
  // outside.
  EXPECT_EQ(read(logs_ / "gone.txt").json, "\"Failed to read log file: No such file or directory\"");
  EXPECT_EQ(remove(logs_ / "gone.txt").json, "\"Failed to delete log file: No such file or directory\"");
  // Even an empty directory with a log name is not removed.
  EXPECT_EQ(remove(logs_ / "dir.log").json, "\"Failed to delete log file: Is a directory\"");
}

}  // namespace
}  // namespace korvath
