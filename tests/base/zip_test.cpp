/*
 * Checks the ZIP writer and reader against each other and against hand-built archives. Round trips
 * go through write_zip, which writes a file and returns its bytes, and read_all, which steps
 * through the entries until none is left or a call fails. Archives from build_zip supply what the
 * writer is not used for here: other compression methods, Unix modes, encryption and damage. The
 * limit tests then set caps on entry count, entry size and total size, and expect an exact message
 * for the cap that was passed.
 */
#include "base/zip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "base/read_file.h"
#include "support/scratch_dir.h"
#include "support/zip_fixture.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::RawZipEntry;
using testing::ScratchDir;
using testing::ZipMethod;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Checks here are EXPECT and not ASSERT, because ASSERT returns without a value and this function
// returns a string.
std::string write_zip(const ScratchDir& dir, const Entries& entries) {
  fs::path path = dir / "out.zip";
  // The name is fixed, so O_TRUNC makes a second call in the same directory start from an empty
  // file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  {
    // The inner scope destroys the writer before the descriptor it writes to is closed.
    Result<ZipWriter> writer = ZipWriter::to_fd(fd);
    EXPECT_TRUE(writer.ok());
    for (const auto& [name, data] : entries) {
      // The size is announced before the data, and the data follows in a single write.
      EXPECT_TRUE(writer->begin_entry(name, data.size()).ok());
      EXPECT_TRUE(writer->write_data(data).ok());
    }
    // The archive must be finished before the file is read back below.
    EXPECT_TRUE(writer->finish().ok());
  }
  ::close(fd);
  return *read_file_bytes(path);
}

// The first error from opening, stepping or reading becomes the result, and entries gathered so
// far are dropped. The limit tests compare that error word for word.
Result<Entries> read_all(std::string bytes, const ZipLimits& limits = {}) {
  KORVATH_TRY(ZipReader reader, ZipReader::open(std::move(bytes), limits));
  Entries out;
  for (;;) {
    KORVATH_TRY(std::optional<std::string> name, reader.next_entry());
    // A successful result with no name marks the end of the archive, which is different from an
    // error.
    if (!name) return out;
    KORVATH_TRY(std::string data, reader.read_data());
    out.emplace_back(std::move(*name), std::move(data));
  }
}

TEST(ZipTest, WrittenArchiveReadsBackInOrderWithDeflate) {
  ScratchDir dir;
  std::string big(200000, 'x');
  // Besides the large entry, the list covers a name with non-ASCII UTF-8 and an entry with no
  // data.
  Entries entries = {{"settings.json", "{\n  \"theme\": null\n}"},
                     {"profiles/a.json", big},
                     {"plugins/w\xc3\xa4hrung/storage.json", ""}};
  std::string bytes = write_zip(dir, entries);
  EXPECT_LT(bytes.size(), 10000u);  // deflate, not stored
  Result<Entries> back = read_all(bytes);
  // ASSERT stops the test here, so a failed result is not dereferenced below.
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, entries);
}

// With no entries the writer goes straight to finish, and the reader must report the end at its
// first step.
TEST(ZipTest, ArchiveWithoutEntriesIsValid) {
  ScratchDir dir;
  std::string bytes = write_zip(dir, {});
  Result<Entries> back = read_all(bytes);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->empty());
}

// All three entries hold the same text under different methods, so a difference in the result can
// only come from how an entry was unpacked.
TEST(ZipTest, ReadsStoredBzip2AndZstdEntries) {
  std::string text = "{\"id\":\"x\",\"name\":\"Dragon's Lair\"}";
  Result<Entries> back = read_all(testing::build_zip({{"a", text, ZipMethod::Stored},
                                                      {"b", text, ZipMethod::Bzip2},
                                                      {"c", text, ZipMethod::Zstd}}));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, (Entries{{"a", text}, {"b", text}, {"c", text}}));
}

TEST(ZipTest, TellsRegularFilesFromFoldersAndLinks) {
  // The folder is told by its trailing slash. The link carries the octal Unix mode 0120777, a
  // symbolic link, while 0100644 is a regular file.
  Result<ZipReader> reader = ZipReader::open(testing::build_zip({{"file.txt", "text", ZipMethod::Stored},
                                                                 {"folder/", "", ZipMethod::Stored},
                                                                 {"link", "/etc/passwd", ZipMethod::Stored, false, false, 0120777},
                                                                 {"unix.txt", "text", ZipMethod::Stored, false, false, 0100644}}));
  ASSERT_TRUE(reader.ok()) << reader.error();
  std::vector<std::pair<std::string, bool>> kinds;
  for (;;) {
    Result<std::optional<std::string>> name = reader->next_entry();
    ASSERT_TRUE(name.ok()) << name.error();
    // The outer result holds an optional: one dereference reaches the optional, two reach the
    // name.
    if (!*name) break;
    kinds.emplace_back(**name, reader->entry_is_file());
  }
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, bool>>{
                       {"file.txt", true}, {"folder/", false}, {"link", false}, {"unix.txt", true}}));
}

TEST(ZipTest, FailuresNeverHandOutData) {
  struct Case {
    const char* what;
    RawZipEntry entry;
    // Tells which call must fail: next_entry when true, read_data when false. The expected fault
    // is compared only in the second case.
    bool header_fails;
    ZipDataFault fault;
  };
  std::vector<Case> cases = {
      {"stored byte flipped", {"a", "hello zip", ZipMethod::Stored, false, true}, false, ZipDataFault::Damaged},
      {"zstd stream damaged", {"a", "hello zip", ZipMethod::Zstd, false, true}, false, ZipDataFault::Damaged},
      {"encrypted", {"a", "hello zip", ZipMethod::Stored, true, false}, true, ZipDataFault::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<ZipReader> reader = ZipReader::open(testing::build_zip({c.entry}));
    ASSERT_TRUE(reader.ok());
    Result<std::optional<std::string>> name = reader->next_entry();
    if (c.header_fails) {
      ASSERT_FALSE(name.ok());
      EXPECT_EQ(name.error(), "encrypted entries are not supported");
      continue;
    }
    ASSERT_TRUE(name.ok());
    // Starts at a value that no row expects from read_data, so the check passes only if the call
    // sets it.
    ZipDataFault fault = ZipDataFault::Unopenable;
    Result<std::string> data = reader->read_data(&fault);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(fault, c.fault);
  }
}

// The method does not matter to next_entry, which succeeds. The failure comes from read_data, and
// its fault tells an entry that cannot be opened from one that is damaged.
TEST(ZipTest, UnsupportedMethodCannotBeOpened) {
  Result<ZipReader> reader = ZipReader::open(testing::build_zip({{"a", "plain", ZipMethod::WavPack}}));
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader->next_entry().ok());
  // Set to the other fault first, so that a call which leaves it alone is noticed.
  ZipDataFault fault = ZipDataFault::Damaged;
  Result<std::string> data = reader->read_data(&fault);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(fault, ZipDataFault::Unopenable);
  EXPECT_NE(data.error().find("Unsupported ZIP compression method"), std::string::npos) << data.error();
}

// Three entries of ten bytes meet the caps {3, 10, 30} exactly, which must pass. Each further row
// lowers one cap by one, to 2 entries, 9 bytes or 29 bytes, so each error belongs to one cap.
TEST(ZipLimitsTest, CountsEntriesAndUnpackedBytesWhateverTheHeadersSay) {
  ScratchDir dir;
  const std::string ten(10, 'x');
  // Deflate entries carry their true size; stored entries of a hand-built
  // archive are read the same way.
  const std::string deflated = write_zip(dir, {{"a", ten}, {"b", ten}, {"c", ten}});
  const std::string stored = testing::build_zip({{"a", ten}, {"b", ten}, {"c", ten}});
  const struct {
    const char* what;
    ZipLimits limits;
    std::string error;  // empty: everything reads
  } cases[] = {
      {"within every cap", {3, 10, 30}, ""},
      {"one entry too many", {2, 10, 30}, "the archive holds more than 2 entries"},
      {"an entry too large", {3, 9, 30}, "a unpacks to more than 9 bytes"},
      {"the archive too large", {3, 10, 29}, "the archive unpacks to more than 29 bytes"},
  };
  for (const std::string& bytes : {deflated, stored}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Result<Entries> back = read_all(bytes, c.limits);
      if (c.error.empty()) {
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->size(), 3u);
      } else {
        ASSERT_FALSE(back.ok());
        EXPECT_EQ(back.error(), c.error);
      }
    }
  }
}

TEST(ZipLimitsTest, ABombStopsAtTheCapWithoutUnpackingFurther) {
  ScratchDir dir;
  // 64 MiB of zeros in a few dozen kilobytes; its header states the size.
  const std::string bomb = write_zip(dir, {{"bomb", std::string(64 * 1024 * 1024, '\0')}});
  // Guards the premise: the archive stays under 256 KiB, so its own size does not come near the 1
  // MiB cap set below.
  ASSERT_LT(bomb.size(), 256u * 1024);
  ZipLimits limits;
  limits.max_entry_bytes = 1024 * 1024;
  Result<ZipReader> reader = ZipReader::open(bomb, limits);
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader->next_entry().ok());
  ZipDataFault fault = ZipDataFault::Damaged;
  Result<std::string> data = reader->read_data(&fault);
  ASSERT_FALSE(data.ok());
  // TooLarge sets a passed cap apart from damaged data. The message gives the cap as 1 MiB, where
  // small caps are given in bytes.
  EXPECT_EQ(fault, ZipDataFault::TooLarge);
  EXPECT_EQ(data.error(), "bomb unpacks to more than 1 MiB");
}

// The cap is inclusive: 100 bytes pass and 101 do not. Here max_total_bytes is held against the
// size of the archive itself.
TEST(ZipLimitsTest, ArchiveSizeCheck) {
  ZipLimits limits;
  limits.max_total_bytes = 100;
  EXPECT_TRUE(check_archive_size(100, limits).ok());
  Status over = check_archive_size(101, limits);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "the archive is larger than 100 bytes");
}

// Opening already fails, so no entry has to be asked for to learn that the bytes are no archive.
TEST(ZipTest, TextThatIsNoArchiveIsRefused) {
  Result<ZipReader> reader = ZipReader::open("definitely not a zip archive");
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(reader.error(), "Unrecognized archive format");
}

}  // namespace
}  // namespace korvath
