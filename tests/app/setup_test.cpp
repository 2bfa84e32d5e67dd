// The start-up clean-up of a former run's leftovers on a scratch data folder:
// temporary files of killed writes go, those of live writers and everything
// else stay.
#include "app/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "support/ended_process.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;
using testing::ScratchDir;

using testing::ended_process;

TEST(StartupCleanupTest, RemovesTemporaryFilesOfEndedWritersOnly) {
  ScratchDir dir;
  const fs::path data = dir / "data";
  const std::string dead = std::to_string(ended_process());
  const std::string mine = std::to_string(::getpid());
  const std::string live = std::to_string(::getppid());

  const std::vector<fs::path> stale = {
      data / (".credentials.enc.tmp-" + dead + "-0"),
      data / (".settings.json.tmp-" + dead + "-12"),
      data / (".credentials.key.tmp-" + mine + "-3"),  // an earlier run with this id (a restart)
      data / "profiles" / (".0b4e6a52-0000-4000-8000-000000000001.json.tmp-" + dead + "-1"),
      data / "plugins" / "mapper" / (".storage.json.tmp-" + dead + "-0"),
      data / "plugins" / "mapper" / (".main.js.tmp-" + dead + "-0"),  // a copy of the built-in sync
      data / "plugins" / "mapper" / "img" / (".map.png.tmp-" + dead + "-4"),
  };
  const std::vector<fs::path> kept = {
      data / (".settings.json.tmp-" + live + "-0"),  // a writer that still runs
      data / "settings.json",
      data / ".settings.json.tmp-x-1",
      data / (".tmp-" + dead + "-1"),
      data / ("settings.json.tmp-" + dead + "-1"),
      data / "profiles" / "p.json",
      data / "plugins" / "mapper" / (".main.js.tmp-" + live + "-0"),
      data / "plugins" / "mapper" / "storage.json",
  };
  for (const auto& group : {stale, kept}) {
    for (const fs::path& file : group) {
      fs::create_directories(file.parent_path());
      ASSERT_TRUE(write_file_atomically(file, "x").ok());
    }
  }
  fs::create_directories(data / (".folder.tmp-" + dead + "-0"));

  EXPECT_THAT(remove_stale_temporary_files(data), UnorderedElementsAreArray(stale));
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(data / (".folder.tmp-" + dead + "-0")));
  EXPECT_TRUE(remove_stale_temporary_files(dir / "missing").empty());
}

}  // namespace
}  // namespace korvath
