/*
 * Checks that a file is replaced as a whole or not at all, and that reading reports folders,
 * missing files and bad UTF-8 distinctly. Writers put the new content in a temporary file beside
 * the target and rename it on commit; without a commit the temporary file goes away with its
 * object. The tests therefore look at the target's content and at the full list of names in the
 * folder.
 */
#include "base/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/read_file.h"
#include "base/utf8.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Sorted because directory order is unspecified and the callers compare in order. Hidden names are
// included, so a forgotten temporary file with a leading dot would be noticed.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileTest, CreatesAndReplacesWholeContentLeavingNoTemporaryFile) {
  ScratchDir dir;
  fs::path target = dir / "settings.json";
  ASSERT_TRUE(write_file_atomically(target, "{\n  \"a\": 1\n}").ok());
  EXPECT_EQ(*read_file_bytes(target), "{\n  \"a\": 1\n}");
  // The second content is shorter than the first, so leftover bytes of the old text would show.
  ASSERT_TRUE(write_file_atomically(target, "{}").ok());
  EXPECT_EQ(*read_file_bytes(target), "{}");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("settings.json"));
}

TEST(AtomicFileTest, FailedRenameKeepsTheOldTargetAndRemovesTheTemporaryFile) {
  ScratchDir dir;
  // A non-empty folder cannot be replaced by a file.
  fs::create_directories(dir / "profile.json" / "inside");
  // The failure comes only at the rename, when the temporary file already exists, so this also
  // covers its removal.
  Status status = write_file_atomically(dir / "profile.json", "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "profile.json" / "inside"));
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("profile.json"));
}

TEST(AtomicFileTest, MissingFolderFailsWithTheSystemText) {
  ScratchDir dir;
  // The parent folder is not created by the writer; callers have to do that first.
  Status status = write_file_atomically(dir / "absent" / "x.json", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "No such file or directory");
}

TEST(AtomicFileTest, UncommittedFileLeavesTargetUntouched) {
  ScratchDir dir;
  fs::path target = dir / "export.zip";
  ASSERT_TRUE(write_file_atomically(target, "old").ok());
  {
    Result<AtomicFile> file = AtomicFile::create(target);
    ASSERT_TRUE(file.ok());
    // The write succeeds but no commit follows. Leaving the block destroys the object, which has
    // to remove the temporary file and keep the old target.
    ASSERT_TRUE(file->write("partial").ok());
  }
  EXPECT_EQ(*read_file_bytes(target), "old");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("export.zip"));
}

// Written first, in place later: until its commit a staged file changes nothing, and
// one dropped leaves nothing behind.
TEST(AtomicFileTest, StagedFilesGoInPlaceOnlyWhenCommitted) {
  ScratchDir dir;
  const fs::path kept = dir / "kept.json";
  const fs::path dropped = dir / "dropped.json";
  ASSERT_TRUE(write_file_atomically(kept, "old").ok());
  ASSERT_TRUE(write_file_atomically(dropped, "old").ok());
  Result<StagedFile> staged = StagedFile::write(kept, "new");
  ASSERT_TRUE(staged.ok()) << staged.error();
  {
    Result<StagedFile> abandoned = StagedFile::write(dropped, "new");
    ASSERT_TRUE(abandoned.ok());
    // Two targets and two temporary files: both staged contents are on disk at this point, under
    // names of their own.
    EXPECT_EQ(names_in(dir.path()).size(), 4u);
    EXPECT_TRUE(sync_file_system(dir.path()).ok());
  }
  // The other file was dropped at the end of the block, while this one is still waiting; staging
  // alone has changed neither target.
  EXPECT_EQ(*read_file_bytes(kept), "old");
  ASSERT_TRUE(staged->commit().ok());
  EXPECT_EQ(*read_file_bytes(kept), "new");
  EXPECT_EQ(*read_file_bytes(dropped), "old");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("dropped.json", "kept.json"));
}

TEST(AtomicFileTest, ExplicitPermissionsAreAppliedExactly) {
  ScratchDir dir;
  fs::path target = dir / "credentials.enc";
  ASSERT_TRUE(write_file_atomically(target, "secret", fs::perms::owner_read | fs::perms::owner_write).ok());
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // st_mode also holds the file type. The mask keeps the permission bits together with the set-id
  // and sticky bits, so an extra one of those would fail the test too.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(ReadFileTest, RefusesFoldersAndMalformedUtf8) {
  ScratchDir dir;
  fs::create_directories(dir / "folder");
  EXPECT_EQ(read_file_bytes(dir / "folder").error(), "Is a directory");
  EXPECT_EQ(read_file_bytes(dir / "missing").error(), "No such file or directory");
  ASSERT_TRUE(write_file_atomically(dir / "latin1.txt", "caf\xe9!").ok());
  // The byte reader accepts any content; only the UTF-8 reader objects, with the offset of the
  // first bad byte, here 3 after caf.
  EXPECT_TRUE(read_file_bytes(dir / "latin1.txt").ok());
  EXPECT_EQ(read_utf8_file(dir / "latin1.txt").error(), "invalid UTF-8 at byte 3");
  EXPECT_EQ(invalid_utf8_at("\xc3\xa9t\xc3\xa9"), std::nullopt);
  EXPECT_EQ(invalid_utf8_at("ok\xed\xa0\x80"), 2u);  // an encoded surrogate
}

}  // namespace
}  // namespace korvath
