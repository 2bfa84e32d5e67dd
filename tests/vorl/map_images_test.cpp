/*
 * Checks how a map id becomes an image file name, in which order folders are tried for that file,
 * and how the first one found is read into a data URL. The reading tests lay out real files in a
 * scratch folder of their own and pass the candidate paths in directly. An error means that a
 * place was there but could not be read, while an ok result without a string means that no place
 * had the file.
 */
#include "vorl/map_images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/scratch_dir.h"

namespace korvath::vorl {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The folders come first because an ofstream does not create them. The stream is a temporary, so
// the file is flushed and closed on return.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(MapImageName, FixedTableOfSixtyFivePlainNames) {
  std::set<std::string> names;
  for (int64_t id = -5; id <= 200; ++id) {
    const std::string name(map_image_name(id));
    // Ids 1 to 65 without 36 make 64, and 99 makes 65.
    const bool listed = (id >= 1 && id <= 65 && id != 36) || id == 99;
    EXPECT_EQ(!name.empty(), listed) << id;
    if (name.empty()) continue;
    // A plain name that cannot leave the folder it is joined to.
    EXPECT_GE(name.size(), 6u);
    EXPECT_LE(name.size(), 20u);
    EXPECT_TRUE(name.ends_with(".png"));
    // The first character outside the set must be the dot of ".png", which rules out slashes,
    // digits and further dots in the stem.
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), name.size() - 4) << name;
    names.insert(name);
  }
  // As many different names as listed ids, so no two ids share one.
  EXPECT_EQ(names.size(), 65u);
  EXPECT_TRUE(map_image_name(INT64_MIN).empty());
}

TEST(MapImageCandidates, DatabaseFolderFirstThenDataFolders) {
  const std::vector<fs::path> data = {"/res/_up_/vorl-data", "/res/vorl-data"};
  struct Case {
    std::optional<std::string> db_path;
    std::vector<fs::path> expected;
  };
  const Case cases[] = {
      {std::nullopt, {"/res/_up_/vorl-data/w.png", "/res/vorl-data/w.png"}},
      {"/maps/x.db", {"/maps/w.png", "/res/_up_/vorl-data/w.png", "/res/vorl-data/w.png"}},
      {"x.db", {"w.png", "/res/_up_/vorl-data/w.png", "/res/vorl-data/w.png"}},
      {"", {"/res/_up_/vorl-data/w.png", "/res/vorl-data/w.png"}},
      {"/", {"/res/_up_/vorl-data/w.png", "/res/vorl-data/w.png"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_image_candidates(c.db_path, data, "w.png"), c.expected)
        << c.db_path.value_or("<none>");
  }
}

TEST(ReadMapImage, FirstExistingPlaceIsEncoded) {
  ScratchDir dir;
  write(dir / "b" / "m.png", "ABCD");
  write(dir / "c" / "m.png", "other");
  write(dir / "e" / "m.png", "");
  const auto read = [&](std::initializer_list<const char*> folders) {
    std::vector<fs::path> candidates;
    for (const char* f : folders) candidates.push_back(dir / f / "m.png");
    return read_map_image(candidates);
  };
  // "ABC" encodes to QUJD, and the single byte left over, "D", to RA==.
  EXPECT_EQ(*read({"a", "b", "c"}), "data:image/png;base64,QUJDRA==");
  // An empty file still counts as found.
  EXPECT_EQ(*read({"e", "b"}), "data:image/png;base64,");
  EXPECT_EQ(*read({"a", "z"}), std::nullopt);
}

TEST(ReadMapImage, AFolderOrUnreadableFileFailsWithoutTryingLaterPlaces) {
  ScratchDir dir;
  fs::create_directories(dir / "a" / "m.png");
  write(dir / "b" / "m.png", "png");
  Result<std::optional<std::string>> folder = read_map_image({dir / "a" / "m.png", dir / "b" / "m.png"});
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Failed to read map image: Is a directory");

  if (::geteuid() != 0) {
    write(dir / "c" / "m.png", "png");
    fs::permissions(dir / "c" / "m.png", fs::perms::none);
    Result<std::optional<std::string>> denied = read_map_image({dir / "c" / "m.png", dir / "b" / "m.png"});
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error(), "Failed to open map image: Permission denied");
  }
}

TEST(ReadMapImage, AFifoIsRefusedInsteadOfWaitedOn) {
  ScratchDir dir;
  // Opening a fifo for reading normally blocks until a writer comes, and none does here.
  ASSERT_EQ(::mkfifo((dir / "m.png").c_str(), 0600), 0);
  Result<std::optional<std::string>> fifo = read_map_image({dir / "m.png"});
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.error(), "Failed to read map image: not a regular file");
}

}  // namespace
}  // namespace korvath::vorl
